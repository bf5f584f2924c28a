#!/usr/bin/env bash
# What CI runs (.ci/run): installs what the build and the tests need, checks the
# include layers and the format, builds from scratch with warnings as errors, runs
# every test, runs clang-tidy over the core and the window, then the core and window
# suites under AddressSanitizer + UndefinedBehaviorSanitizer and the link, transport
# and window suites under ThreadSanitizer.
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

build plain
step "plain build"
ctest --preset plain -j "$jobs"
step "plain tests"

if [ "${KVELMAR_SKIP_TIDY:-0}" != 1 ]; then
  tools/tidy.sh -p build
  step "clang-tidy"
fi

if [ "${KVELMAR_SKIP_SANITIZERS:-0}" != 1 ]; then
  build asan
  step "asan build"
  ctest --preset asan -j "$jobs"
  step "asan tests"
  build tsan
  step "tsan build"
  ctest --preset tsan -j "$jobs"
  ctest --preset tsan-ui -j "$jobs"
  step "tsan tests"
fi
echo "All tests passed."
