#!/usr/bin/env bash
# What CI runs (.ci/run): installs what the build and the tests need, checks the
# include layers and the format, builds from scratch with warnings as errors, runs
# every test, runs clang-tidy over the core and the window, then the core and window
# suites under AddressSanitizer + UndefinedBehaviorSanitizer and the link, transport
# and window suites under ThreadSanitizer. Each suite runs beside the next compile.
#   KVELMAR_SKIP_SANITIZERS=1   only the plain build, its tests and the checks
#   KVELMAR_SKIP_TIDY=1         no clang-tidy (it takes a few minutes)
set -euo pipefail
cd "$(dirname "$0")/.."
# Each step says how long it took, so a slow run shows where its time went.
t0=$SECONDS; tl=$SECONDS
step() { echo "== $1: $((SECONDS - tl)) s (run so far $((SECONDS - t0)) s)"; tl=$SECONDS; }
tools/install-deps.sh
step "dependencies"

tools/layers.sh
tools/format.sh --check --all
step "layers and format"

jobs=$(nproc)
build() { # preset, extra cmake args...
  local preset=$1; shift
  local dir=build; [ "$preset" != plain ] && dir=build-$preset
  rm -rf "$dir"
  cmake --preset "$preset" -DKVELMAR_WERROR=ON "$@"
  cmake --build --preset "$preset" -j "$jobs"
}

# A suite's tests mostly wait on lines, simulators and timers, so a suite runs beside the
# next compile or static check, which keeps the cores busy meanwhile (the tests are made
# to pass on a busy machine). Its output is shown, whole, when it ends.
bg_pid=""
trap '[ -n "$bg_pid" ] && kill "$bg_pid" 2>/dev/null; true' EXIT
beside() { # log, command...: starts the command in the background
  bg_log=$1; shift
  "$@" >"$bg_log" 2>&1 &
  bg_pid=$!
}
joined() { # waits for the background command, shows its output, returns its status
  local rc=0
  wait "$bg_pid" || rc=$?
  bg_pid=""
  cat "$bg_log"
  return $rc
}

build plain
step "plain build"
if [ "${KVELMAR_SKIP_TIDY:-0}" != 1 ]; then
  beside build/ctest.log ctest --preset plain -j "$jobs"
  tidy=0
  tools/tidy.sh -p build || tidy=$?
  step "clang-tidy (beside the plain tests)"
  joined
  step "plain tests"
  [ $tidy = 0 ] || exit $tidy
else
  ctest --preset plain -j "$jobs"
  step "plain tests"
fi

if [ "${KVELMAR_SKIP_SANITIZERS:-0}" != 1 ]; then
  build asan
  step "asan build"
  beside build-asan/ctest.log ctest --preset asan -j "$jobs"
  build tsan
  step "tsan build (beside the asan tests)"
  joined
  step "asan tests"
  ctest --preset tsan -j "$jobs"
  ctest --preset tsan-ui -j "$jobs"
  step "tsan tests"
fi
echo "All tests passed."
