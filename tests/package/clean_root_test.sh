#!/usr/bin/env bash
# The server's and the simulator's Debian packages of DEB_DIR in a clean minimal Debian 12
# root: installed with apt without recommends (which fetches their dependencies from
# deb.debian.org), nothing of a desktop brought in, the nightly collector run there the
# way its service runs it (as the user kvelmar, with the settings of collect.conf as
# systemd reads them) against the packaged simulator, then removed and purged. Needs root
# and the network; skipped (77) otherwise.
#
# The clean root is made once with debootstrap and kept (not changed) in
# $KVELMAR_TEST_ROOT (default /var/cache/kvelmar-test-root); each run works on a copy,
# and the packages apt fetches are kept beside it in <root>.debs for the next run.
#   clean_root_test.sh DEB_DIR
set -euo pipefail
debs="$(realpath "$1")"
cache="${KVELMAR_TEST_ROOT:-/var/cache/kvelmar-test-root}"
mirror="http://deb.debian.org/debian"
fail() { echo "clean_root_test: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "clean_root_test: needs root (chroot, mount)" >&2; exit 77; }
command -v debootstrap >/dev/null || { echo "clean_root_test: debootstrap is not installed" >&2; exit 77; }

# The clean root, made once: a second run waits for a first one that is making it.
mkdir -p "$(dirname "$cache")" "$cache.debs"
exec 9>"$cache.lock"
flock 9
if [ ! -d "$cache" ]; then
  echo "clean_root_test: making the clean root $cache with debootstrap (some minutes, once)"
  rm -rf --one-file-system "$cache.partial"
  debootstrap --variant=minbase bookworm "$cache.partial" "$mirror" >"$cache.partial.log" 2>&1 ||
    { tail -20 "$cache.partial.log" >&2; fail "debootstrap failed"; }
  mv "$cache.partial" "$cache"
  rm -f "$cache.partial.log"
fi

work="$(mktemp -d /tmp/kvelmar-clean-root-XXXXXX)"
root="$work/root"
sim_pid=""
mounted=()
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  local m
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" || true; done
  # Never into a mount that is still there (the kept packages, /proc).
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 "$@"; }

cp -a "$cache" "$root"
flock -u 9
mount -t proc proc "$root/proc" && mounted+=("$root/proc")
mount --bind "$cache.debs" "$root/var/cache/apt/archives" && mounted=("$root/var/cache/apt/archives" "${mounted[@]}")
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$debs"/kvelmar-batch_*.deb "$debs"/kvelmar-sim_*.deb "$root/tmp/"
server_deb=/tmp/"$(basename "$debs"/kvelmar-batch_*.deb)"
sim_deb=/tmp/"$(basename "$debs"/kvelmar-sim_*.deb)"
installed() { in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Installed-Size}\n' | awk '$1 == "ii" { print $2, $3 }' | LC_ALL=C sort; }
installed >"$work/before"

install_debs() {
  in_root DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$@" >"$work/install.log" 2>&1
}
# The root's package lists may have aged since it was made: fetched again only when needed.
# The server package alone first: what a server without a desktop gets.
if ! install_debs "$server_deb"; then
  in_root apt-get update >"$work/update.log" 2>&1 || { cat "$work/update.log" >&2; fail "apt-get update failed"; }
  install_debs "$server_deb" || { cat "$work/install.log" >&2; fail "kvelmar-batch did not install"; }
fi
installed >"$work/after"
LC_ALL=C join -v 2 "$work/before" "$work/after" >"$work/added"
echo "clean_root_test: kvelmar-batch on minbase brought $(wc -l <"$work/added") packages," \
  "$(awk '{ s += $2 } END { printf "%.1f", s / 1024 }' "$work/added") MB installed:" \
  "$(awk '{ printf "%s ", $1 }' "$work/added")"
graphical="$(awk '{ print $1 }' "$work/added" |
  grep -E '^(libqt|qt6-|libx11|libxcb|libxkb|libxext|libxrender|libxi6|x11-|xkb-data|libgl|libegl|libgbm|mesa-|libdrm|libllvm|libwayland|libfontconfig|fontconfig|libfreetype)' || true)"
[ -z "$graphical" ] || fail "kvelmar-batch brought graphical packages: $graphical"
install_debs "$sim_deb" || { cat "$work/install.log" >&2; fail "kvelmar-sim did not install"; }
echo "clean_root_test: installed $(in_root dpkg-query -W -f='${Package} ${Version}  ' kvelmar-batch kvelmar-sim)"

# What the installation set up: the service's user, the settings as a conffile, the
# timer left disabled.
groups="$(in_root id -nG kvelmar)" || fail "no user kvelmar"
[[ " $groups " == *" dialout "* ]] || fail "kvelmar is not in dialout: $groups"
[ "$(in_root id -u kvelmar)" -lt 1000 ] || fail "kvelmar is not a system user"
in_root dpkg-query -W -f='${Conffiles}' kvelmar-batch | grep -q ' /etc/kvelmar/collect.conf ' ||
  fail "collect.conf is not a conffile"
[ ! -e "$root/etc/systemd/system/timers.target.wants/kvelmar-collect.timer" ] || fail "the timer was enabled"
in_root dpkg -L kvelmar-batch kvelmar-sim >"$work/files"

# The packaged simulator on a free port of loopback (the root shares this machine's network).
: >"$work/sim.out"
chroot "$root" /usr/bin/corrector-sim --tcp 0 --time-scale 0 --clock "2026-03-01 12:00:00" >"$work/sim.out" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 1 300); do
  port="$(awk '$1 == "TCP" { print $3 }' "$work/sim.out" || true)"
  grep -q READY "$work/sim.out" && [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/sim.out" >&2; fail "corrector-sim did not start"; }

# A node base of one TCP node with one corrector at that port, where collect.conf looks.
text() { printf '%s' "$1"; head -c $(($2 - ${#1})) /dev/zero; }
zeros() { head -c "$1" /dev/zero; }
int32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x00\\x00"; }
{
  zeros 200; int32 1; zeros 1000
  text "Node 1" 50; text "IP network(TCP)" 50; zeros 108; int32 1; zeros 100
  text "Corrector" 50; text "1" 50; text "127.0.0.1" 50; text "$port" 50; zeros 54
} >"$root/etc/kvelmar/NodeBase.dat"

# The nightly run as the service makes it: the service's user and groups, the settings
# of collect.conf in the environment as systemd reads the file, its state folder.
in_root sh -c 'mkdir -p /var/lib/kvelmar && chown kvelmar:kvelmar /var/lib/kvelmar'
"$(dirname "$0")/service_env.sh" "$root/etc/kvelmar/collect.conf" >"$work/env" || fail "collect.conf could not be read"
mapfile -d '' -t settings <"$work/env"
LC_ALL=C in_root setpriv --reuid=kvelmar --regid=kvelmar --init-groups \
  /usr/bin/env HOME=/var/lib/kvelmar "${settings[@]}" /usr/lib/kvelmar/kvelmar-collect \
  >"$work/collect.out" 2>&1 || { cat "$work/collect.out" >&2; fail "the nightly run failed"; }
cat "$work/collect.out"
readings="$root/var/lib/kvelmar/readings"
device="$readings/Node 1/Corrector"
[ "$(stat -c %s "$device/data.tbf" 2>/dev/null)" = 4002 ] || fail "no data.tbf of 4002 bytes in $device"
[ -s "$device/daily.csv" ] || fail "collect.conf's --csv was not passed on"
[ -s "$readings/history.sqlite" ] || fail "no history"
[ "$(stat -c %u "$device/data.tbf")" = "$(in_root id -u kvelmar)" ] || fail "data.tbf is not the service user's"
kill "$sim_pid" && wait "$sim_pid" 2>/dev/null || true
sim_pid=""

# Installed again over itself, as an upgrade does: the user is there already, and the
# settings changed by the administrator stay as they are.
echo "KVELMAR_JOBS=4" >>"$root/etc/kvelmar/collect.conf"
in_root dpkg --force-confold -i "$server_deb" "$sim_deb" \
  >"$work/reinstall.log" 2>&1 || { cat "$work/reinstall.log" >&2; fail "installing again failed"; }
grep -qx "KVELMAR_JOBS=4" "$root/etc/kvelmar/collect.conf" || fail "installing again lost the changed settings"

# Removed, the programs go and the settings stay; purged, the settings go too. The
# readings are the utility's data and stay.
in_root apt-get remove -y kvelmar-batch kvelmar-sim >"$work/remove.log" 2>&1 || { cat "$work/remove.log" >&2; fail "remove failed"; }
[ ! -e "$root/usr/lib/kvelmar/kvelmar-batch" ] || fail "kvelmar-batch is still there after remove"
[ -f "$root/etc/kvelmar/collect.conf" ] || fail "remove took the settings"
in_root dpkg --purge kvelmar-batch kvelmar-sim >"$work/purge.log" 2>&1 || { cat "$work/purge.log" >&2; fail "purge failed"; }
while read -r f; do
  [ -d "$root$f" ] || [ ! -e "$root$f" ] || fail "$f is still there after purge"
done <"$work/files"
[ -s "$device/data.tbf" ] || fail "purge took the readings"
echo "clean_root_test: installed, read the simulator as the service, removed and purged"
