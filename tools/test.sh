#!/usr/bin/env bash
# Installs what the build and the tests need, builds from scratch and runs every test:
# the plain build, then the core and window suites under AddressSanitizer +
# UndefinedBehaviorSanitizer and the link, transport and window suites under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

jobs=$(nproc)
build() { # dir, extra cmake args...
  local dir=$1; shift
  rm -rf "$dir"
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

build build
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300)

if [ "${KVELMAR_SKIP_SANITIZERS:-0}" != 1 ]; then
  build build-asan -DKVELMAR_SANITIZE=address -DKVELMAR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  (cd build-asan && ctest --output-on-failure -j "$jobs" --timeout 300 -L 'link|transport|device|sim|reports|nodes|platform|ui')
  build build-tsan -DKVELMAR_SANITIZE=thread -DKVELMAR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
     ctest --output-on-failure -j "$jobs" --timeout 300 -L 'link|transport')
  # The window's suites: the link's worker against the window's host side (timers,
  # message boxes, the menu hand-over, pages, monitor lines). Qt is not instrumented:
  # what its own threads do through its futex mutexes (image conversion on its pool,
  # the Qt Test watchdog) is invisible to the sanitizer, so accesses made inside Qt are
  # not judged; every access of our code still is. A window test starts a help viewer,
  # a fork of a threaded process: that is allowed.
  (cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 die_after_fork=0" \
     ctest --output-on-failure -j "$jobs" --timeout 300 -L ui)
fi
echo "All tests passed."
