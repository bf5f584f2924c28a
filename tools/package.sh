#!/usr/bin/env bash
# Builds the Debian packages kvelmar-batch_<version>_<arch>.deb (a server), kvelmar_... (the
# window) and kvelmar-sim_... from a build tree (default ./build-package, configured as a
# release build without tests and benchmarks) and prints their paths. Install with:
# sudo apt install ./kvelmar-batch_*.deb (a server) or ./kvelmar_*.deb ./kvelmar-batch_*.deb
#   tools/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-package}"
command -v cpack >/dev/null || { echo "package.sh: cpack is not installed" >&2; exit 1; }
command -v dpkg-shlibdeps >/dev/null || { echo "package.sh: dpkg-dev is not installed" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKVELMAR_TESTS=OFF -DKVELMAR_BENCH=OFF
fi
cmake --build "$build" -j"${KVELMAR_JOBS:-2}"
rm -f "$build"/package/kvelmar_*.deb "$build"/package/kvelmar-batch_*.deb "$build"/package/kvelmar-sim_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/package/kvelmar-batch_*.deb "$build"/package/kvelmar_*.deb "$build"/package/kvelmar-sim_*.deb
