#!/usr/bin/env bash
# Makes the Debian packages of the build tree BUILD_DIR with cpack into DEB_DIR.
#   make_debs.sh BUILD_DIR DEB_DIR
set -euo pipefail
build="$1"
out="$(realpath -m "$2")"
rm -rf "$out"
mkdir -p "$out"
(cd "$build" && cpack -G DEB -B "$out/cpack" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log" >&2; exit 1; }
mv "$out"/cpack/*.deb "$out"/
rm -rf "$out/cpack"
ls "$out"/*.deb
for name in kvelmar kvelmar-batch kvelmar-sim; do
  [ -f "$(ls "$out"/"${name}"_*.deb)" ] || { echo "make_debs: no ${name}_*.deb" >&2; exit 1; }
done
