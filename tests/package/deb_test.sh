#!/usr/bin/env bash
# The Debian package made from this build tree: built with cpack, unpacked into a
# temporary root with dpkg-deb -x, and its own kvelmar-batch reads its own
# corrector-sim through its own Transport.so. Also checks the layout and the declared
# dependencies.
#   deb_test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d /tmp/kvelmar-deb-test-XXXXXX)"
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$(ls "$work"/package/kvelmar_*.deb)"
[ -f "$deb" ] || fail "no kvelmar_*.deb"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
[[ "$depends" == *libc6* && "$depends" == *libstdc++6* ]] || fail "dependencies not declared: $depends"

root="$work/root"
dpkg-deb -x "$deb" "$root"
for f in usr/lib/kvelmar/kvelmar-batch usr/lib/kvelmar/corrector-sim usr/lib/kvelmar/Transport.so; do
  [ -f "$root/$f" ] || fail "missing $f"
done
for f in kvelmar-batch corrector-sim; do
  [ "$(readlink "$root/usr/bin/$f")" = "../lib/kvelmar/$f" ] || fail "usr/bin/$f is not a link into the program directory"
done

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
echo "deb_test: $(basename "$deb") unpacked and read the simulator"
