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
tools/install-deps.sh

tools/layers.sh
tools/format.sh --check --all

jobs=$(nproc)
build() { # preset, extra cmake args...
  local preset=$1; shift
  local dir=build; [ "$preset" != plain ] && dir=build-$preset
  rm -rf "$dir"
  cmake --preset "$preset" -DKVELMAR_WERROR=ON "$@"
  cmake --build --preset "$preset" -j "$jobs"
}

build plain
ctest --preset plain -j "$jobs"

if [ "${KVELMAR_SKIP_TIDY:-0}" != 1 ]; then
  tools/tidy.sh -p build
fi

if [ "${KVELMAR_SKIP_SANITIZERS:-0}" != 1 ]; then
  build asan
  ctest --preset asan -j "$jobs"
  build tsan
  ctest --preset tsan -j "$jobs"
  ctest --preset tsan-ui -j "$jobs"
fi
echo "All tests passed."
