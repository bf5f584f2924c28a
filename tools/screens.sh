#!/usr/bin/env bash
# Renders every window and dialog to PNG files in OUTDIR (default ./screens) for a human
# look: labels readable, nothing clipped; the printed_* pictures are the report pages
# printed to PDF and rendered by pdftoppm. Uses the offscreen platform, so no display
# is needed. Further arguments pick screens by name.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-screens}; shift || true
cmake --preset plain >/dev/null
cmake --build --preset plain --target kvelmar-screens
QT_QPA_PLATFORM=offscreen build/bin/kvelmar-screens "$out" "$@"
