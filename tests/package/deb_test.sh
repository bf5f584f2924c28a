#!/usr/bin/env bash
# The Debian packages of DEB_DIR (make_debs.sh): what each holds, what each depends on
# and what its maintainer scripts do; then the server's and the simulator's unpacked into
# a temporary root with dpkg-deb -x, where the package's own kvelmar-batch reads the
# package's own corrector-sim through its own Transport.so.
#   deb_test.sh DEB_DIR
set -euo pipefail
debs="$1"
work="$(mktemp -d /tmp/kvelmar-deb-test-XXXXXX)"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }

main="$(ls "$debs"/kvelmar_*.deb)"
server="$(ls "$debs"/kvelmar-batch_*.deb)"
sim="$(ls "$debs"/kvelmar-sim_*.deb)"
version="$(dpkg-deb -f "$server" Version)"

# Dependencies: each package once; the window on the server package of its own version
# and on the SVG plugins for its icons; the server and the simulator on nothing graphical.
for deb in "$main" "$server" "$sim"; do
  depends="$(dpkg-deb -f "$deb" Depends)"
  echo "$(basename "$deb"): Depends: $depends"
  [[ "$depends" == *libc6* && "$depends" == *libstdc++6* ]] || fail "dependencies not declared: $depends"
  repeats="$(tr ',' '\n' <<<"$depends" | awk '{ print $1 }' | sort | uniq -d)"
  [ -z "$repeats" ] || fail "$(basename "$deb") depends twice on: $repeats"
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "Kvelmar developers <packaging@kvelmar.example>" ] ||
    fail "maintainer: $(dpkg-deb -f "$deb" Maintainer)"
done
[[ "$(dpkg-deb -f "$main" Depends)" == *libqt6svg6* ]] || fail "kvelmar does not depend on libqt6svg6"
[[ "$(dpkg-deb -f "$main" Depends)" == *"kvelmar-batch (= $version)"* ]] || fail "kvelmar does not depend on kvelmar-batch"
for deb in "$server" "$sim"; do
  ! grep -Eiq 'qt|libx11|libxcb|libxkb|libxext|libxrender|libgl|mesa|libegl|wayland|kvelmar' <<<"$(dpkg-deb -f "$deb" Depends)" ||
    fail "$(basename "$deb") depends on something graphical or on the window: $(dpkg-deb -f "$deb" Depends)"
done
# The files the server package held in the one package of 0.1.0 move over on an upgrade.
[ "$(dpkg-deb -f "$server" Replaces)" = "kvelmar (<< 0.2.0)" ] && [ "$(dpkg-deb -f "$server" Breaks)" = "kvelmar (<< 0.2.0)" ] ||
  fail "kvelmar-batch does not take over from kvelmar 0.1.0"

# What goes where: the window alone in its package, the simulator alone in its own.
dpkg-deb -c "$main" | awk '{ print $6 }' >"$work/main.files"
dpkg-deb -c "$server" | awk '{ print $6 }' >"$work/server.files"
dpkg-deb -c "$sim" | awk '{ print $6 }' >"$work/sim.files"
for f in ./usr/lib/kvelmar/kvelmar ./usr/share/man/man1/kvelmar.1.gz ./usr/share/applications/kvelmar.desktop \
  ./usr/share/doc/kvelmar/copyright ./usr/share/doc/kvelmar/changelog.gz; do
  grep -qxF "$f" "$work/main.files" || fail "kvelmar lacks $f"
done
for f in ./usr/lib/kvelmar/kvelmar-batch ./usr/bin/kvelmar-batch ./usr/lib/kvelmar/Transport.so \
  ./usr/lib/kvelmar/kvelmar-collect ./lib/systemd/system/kvelmar-collect.service \
  ./lib/systemd/system/kvelmar-collect.timer ./etc/kvelmar/collect.conf \
  ./usr/share/man/man1/kvelmar-batch.1.gz ./usr/share/man/man8/kvelmar-collect.8.gz \
  ./usr/share/doc/kvelmar-batch/README.md.gz \
  ./usr/share/doc/kvelmar-batch/copyright ./usr/share/doc/kvelmar-batch/changelog.gz; do
  grep -qxF "$f" "$work/server.files" || fail "kvelmar-batch lacks $f"
done
for f in ./usr/lib/kvelmar/corrector-sim ./usr/bin/corrector-sim ./usr/share/man/man1/corrector-sim.1.gz \
  ./usr/share/doc/kvelmar-sim/copyright ./usr/share/doc/kvelmar-sim/changelog.gz; do
  grep -qxF "$f" "$work/sim.files" || fail "kvelmar-sim lacks $f"
done
! grep -q corrector-sim "$work/main.files" "$work/server.files" || fail "kvelmar or kvelmar-batch holds the simulator"
! grep -Eq 'kvelmar-batch|Transport.so|kvelmar-collect|collect.conf' "$work/main.files" ||
  fail "kvelmar holds a file of kvelmar-batch"

# Maintainer scripts: the settings are a conffile; the private library needs no ldconfig;
# the window has none.
mkdir "$work/control" "$work/main-control"
dpkg-deb -e "$server" "$work/control"
dpkg-deb -e "$main" "$work/main-control"
grep -qxF /etc/kvelmar/collect.conf "$work/control/conffiles" || fail "collect.conf is not a conffile"
! grep -l ldconfig "$work"/control/* || fail "a maintainer script runs ldconfig"
! grep -q "systemctl.*enable\|deb-systemd-helper enable" "$work/control/postinst" || fail "postinst enables a unit"
[ "$(ls "$work/main-control")" = "control
md5sums" ] || fail "kvelmar has maintainer scripts: $(ls "$work/main-control")"

root="$work/root"
dpkg-deb -x "$server" "$root"
# The manual pages: a Russian name in UTF-8 (not encoded twice), a synopsis, the service's page.
man1="$(zcat "$root/usr/share/man/man1/kvelmar-batch.1.gz")"
grep -qxF 'kvelmar-batch \- чтение корректоров Терван без окна программы' <<<"$man1" || fail "kvelmar-batch.1: NAME: $(grep -A1 '^.SH NAME' <<<"$man1")"
grep -qx '.SH SYNOPSIS' <<<"$man1" || fail "kvelmar-batch.1 has no SYNOPSIS"
man8="$(zcat "$root/usr/share/man/man8/kvelmar-collect.8.gz")"
for section in NAME SYNOPSIS '"COLLECT.CONF"' '"FIRST TRIAL RUN"' JOURNAL '"SUMMARY.CSV"' '"REMOVAL"'; do
  grep -qxF ".SH $section" <<<"$man8" || fail "kvelmar-collect.8 has no section $section"
done
dpkg-deb -x "$sim" "$root"
for f in kvelmar-batch corrector-sim; do
  [ "$(readlink "$root/usr/bin/$f")" = "../lib/kvelmar/$f" ] || fail "usr/bin/$f is not a link into the program directory"
done
# Nothing of Qt in the server's programs, and in a build with the hardening flags (a
# release build) every symbol bound at start and the checked functions in use.
for f in "$root/usr/lib/kvelmar/kvelmar-batch" "$root/usr/lib/kvelmar/Transport.so"; do
  ! readelf -d "$f" | grep -q 'NEEDED.*Qt' || fail "$f links Qt"
  [ "${KVELMAR_HARDENING:-OFF}" = ON ] || continue
  readelf -d "$f" | grep -Eq 'FLAGS.*BIND_NOW|FLAGS_1.*NOW' || fail "$f is not linked with -z now"
  readelf --dyn-syms -W "$f" | grep -q '__[a-z]*_chk@' || fail "$f uses no checked function"
done

# The service's script: the settings become kvelmar-batch's arguments, the further options
# split as words with their quotes and never expanded; a setting it cannot use stops it
# before kvelmar-batch starts. Checked on a copy that starts a recorder instead.
printf '#!/bin/sh\nprintf "<%%s>" "$@"\n' >"$work/batch-args"
chmod +x "$work/batch-args"
sed "s|/usr/lib/kvelmar/kvelmar-batch|$work/batch-args|" "$root/usr/lib/kvelmar/kvelmar-collect" >"$work/collect"
chmod +x "$work/collect"
collect_case() { # expected output, expected status, then the settings
  local want="$1" status="$2" got rc=0
  shift 2
  got="$(env -i PATH="$PATH" "$@" "$work/collect" 2>"$work/collect.err")" || rc=$?
  [ "$rc" = "$status" ] && [ "$got" = "$want" ] || fail "kvelmar-collect with $*: status $rc, ran: $got"
}
collect_case "<--all><--base></b b/N.dat><--out></o>" 0 KVELMAR_BASE="/b b/N.dat" KVELMAR_OUT=/o
collect_case "<--all><--base><b><--out><o><--history><h.sqlite><--jobs><8><--csv><--port><Узел 2=/dev/ttyUSB0><\$(id)><*>" 0 \
  KVELMAR_BASE=b KVELMAR_OUT=o KVELMAR_HISTORY=h.sqlite KVELMAR_JOBS=8 \
  KVELMAR_OPTIONS="--csv --port 'Узел 2=/dev/ttyUSB0' \$(id) *"
collect_case "" 2 KVELMAR_BASE=b KVELMAR_OUT=o KVELMAR_OPTIONS="--port 'a"
collect_case "" 2 KVELMAR_OUT=o
grep -q "KVELMAR_BASE is missing or empty in /etc/kvelmar/collect.conf" "$work/collect.err" || fail "$(cat "$work/collect.err")"
collect_case "" 2 KVELMAR_BASE=b KVELMAR_OUT=
# Started by hand, without the service's environment: the message says so.
collect_case "" 2
grep -q "not in the environment.*systemctl start kvelmar-collect.service" "$work/collect.err" ||
  fail "started by hand: $(cat "$work/collect.err")"
# Under systemd, where standard error is the journal, its lines are errors to the journal.
: >"$work/journal"
env -i PATH="$PATH" JOURNAL_STREAM="$(stat -c '%d:%i' "$work/journal")" KVELMAR_BASE=b KVELMAR_OUT="/o # c" \
  "$work/collect" 2>>"$work/journal" && fail "a comment after KVELMAR_OUT passed"
grep -q "^<3>kvelmar-collect: KVELMAR_OUT" "$work/journal" || fail "not at the error priority: $(cat "$work/journal")"

# collect.conf as the service reads it (systemd's parser, not the shell's): the packaged
# one, then the forms an administrator writes. A # after a value is kept by systemd as
# part of it; the script refuses such a value, naming the key. Each case is the file's
# lines after KVELMAR_BASE=b (KVELMAR_OUT=o too unless the case sets it), the status, and
# the arguments or a part of the message.
service_env="$(dirname "$0")/service_env.sh"
conf_cases() {
  "$service_env" "$root/etc/kvelmar/collect.conf" >"$work/env"
  mapfile -d '' -t settings <"$work/env"
  collect_case "<--all><--base></etc/kvelmar/NodeBase.dat><--out></var/lib/kvelmar/readings><--csv>" 0 "${settings[@]}"
  conf_case() { # lines, status, expected arguments or message
    local conf="$work/collect.conf" got rc=0
    printf 'KVELMAR_BASE=b\n%s\n' "$1" >"$conf"
    [[ "$1" == *KVELMAR_OUT* ]] || echo "KVELMAR_OUT=o" >>"$conf"
    "$service_env" "$conf" >"$work/env"
    mapfile -d '' -t settings <"$work/env"
    got="$(env -i PATH="$PATH" "${settings[@]}" "$work/collect" 2>"$work/collect.err")" || rc=$?
    if [ "$2" = 0 ]; then
      [ "$rc" = 0 ] && [ "$got" = "<--all><--base><b><--out>$3" ] || fail "collect.conf [$1]: status $rc, ran: $got"
    else
      [ "$rc" = "$2" ] && grep -qF -- "$3" "$work/collect.err" ||
        fail "collect.conf [$1]: status $rc, said: $(cat "$work/collect.err")"
    fi
  }
  conf_case "KVELMAR_OUT=/o   # the readings" 2 "KVELMAR_OUT in /etc/kvelmar/collect.conf has a comment"
  conf_case 'KVELMAR_OUT="/o" # the readings' 2 "KVELMAR_OUT"
  conf_case "KVELMAR_OUT=/o	#tab" 2 "KVELMAR_OUT"
  conf_case "KVELMAR_HISTORY=postgresql://db/kvelmar # main" 2 "KVELMAR_HISTORY"
  conf_case "KVELMAR_JOBS=8 # lines" 2 "KVELMAR_JOBS"
  conf_case "KVELMAR_OPTIONS=--csv # files for the spreadsheet" 2 "KVELMAR_OPTIONS"
  conf_case "KVELMAR_OPTIONS=\"--port 'a\"" 2 "KVELMAR_OPTIONS in /etc/kvelmar/collect.conf cannot be split"
  conf_case "KVELMAR_OUT=" 2 "KVELMAR_OUT is missing or empty"
  conf_case "KVELMAR_OUT=/o   " 0 "</o>"
  conf_case "  KVELMAR_OUT = '/o o'" 0 "</o o>"
  conf_case "KVELMAR_OUT=/o#1" 0 "</o#1>"
  conf_case "# KVELMAR_JOBS=8
;KVELMAR_OPTIONS=--csv" 0 "<o>"
  conf_case "KVELMAR_OPTIONS=\"--csv --port 'Узел #2=/dev/ttyUSB0'\"" 0 "<o><--csv><--port><Узел #2=/dev/ttyUSB0>"
}
if "$service_env" /dev/null >/dev/null; then conf_cases; else echo "deb_test: no systemd here to read collect.conf"; fi

# The simulator of the package, on a free TCP port of loopback.
: >"$work/sim.out"
"$root/usr/bin/corrector-sim" --tcp 0 --time-scale 0 --clock "2026-03-01 12:00:00" >"$work/sim.out" 2>&1 &
sim_pid=$!
port=""
for _ in $(seq 1 300); do
  port="$(awk '$1 == "TCP" { print $3 }' "$work/sim.out" || true)"
  grep -q READY "$work/sim.out" && [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/sim.out" >&2; fail "corrector-sim did not start"; }

out="$work/out"
KVELMAR_CONFIG="$work/Kvelmar.conf" "$root/usr/bin/kvelmar-batch" --tcp "127.0.0.1:$port" --net 1 --out "$out" --csv \
  >"$work/batch.out" 2>&1 || { cat "$work/batch.out" >&2; fail "kvelmar-batch failed"; }
for f in data.tbf current.xls daily.xls monthly.xls events.xls current.csv daily.csv monthly.csv events.csv; do
  [ -s "$out/$f" ] || fail "kvelmar-batch did not write $f"
done
[ "$(stat -c %s "$out/data.tbf")" = 4002 ] || fail "data.tbf is not 4002 bytes"
echo "deb_test: $(basename "$server") and $(basename "$sim") unpacked and read the simulator"
