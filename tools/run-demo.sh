#!/usr/bin/env bash
# Demonstration without a corrector: builds the program into ./build and starts
# corrector-sim on loopback TCP. With a display, the window kvelmar starts (a portable
# copy in a temporary directory, with a node base whose node "Демо" reaches the
# simulator, already chosen): press "Установить связь...", read, see the reports.
# Without a display, kvelmar-batch reads the simulator into ./demo-out.
# The simulator is stopped on the way out.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

cmake --preset plain
targets=(kvelmar-batch corrector-sim Transport)
gui=0
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  gui=1
  targets+=(kvelmar)
fi
cmake --build --preset plain -j "$(nproc)" --target "${targets[@]}"

work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The simulator prints "TCP <address> <port>" and then "READY". Its clock runs, so new
# archive records appear while the demonstration runs.
build/bin/corrector-sim --tcp 0 --bind 127.0.0.1 >"$work/sim.out" 2>"$work/sim.err" </dev/null &
sim_pid=$!
for _ in $(seq 1 300); do
  grep -q '^READY' "$work/sim.out" 2>/dev/null && break
  kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.err" >&2; echo "corrector-sim did not start" >&2; exit 1; }
  sleep 0.1
done
grep -q '^READY' "$work/sim.out" || { echo "corrector-sim is not ready" >&2; exit 1; }
port=$(awk '$1 == "TCP" { print $3; exit }' "$work/sim.out")
echo "corrector-sim: 127.0.0.1:$port"

# The demo does not read or change the user's settings: an empty private file.
: >"$work/Kvelmar.conf"

if [ "$gui" = 1 ]; then
  # A portable copy: the program, its transport, its node base and page file together.
  mkdir "$work/kvelmar"
  cp build/bin/kvelmar build/bin/Transport.so "$work/kvelmar/"
  printf 'add-node Демо 127.0.0.1:%s\nchoose Демо\n' "$port" >"$work/script"
  echo "kvelmar: node \"Демо\" is chosen; press \"Установить связь...\" (toolbar \"Уст.связь\")"
  KVELMAR_CONFIG="$work/Kvelmar.conf" KVELMAR_SCRIPT="$work/script" "$work/kvelmar/kvelmar"
  exit 0
fi

echo "No display: the headless demonstration with kvelmar-batch."
rm -rf demo-out
KVELMAR_CONFIG="$work/Kvelmar.conf" build/bin/kvelmar-batch --tcp "127.0.0.1:$port" --net 1 --out demo-out

echo
echo "demo-out:"
ls -l demo-out
