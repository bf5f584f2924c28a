#!/usr/bin/env bash
# lintian on the Debian packages of DEB_DIR: no errors and no warnings.
#   lintian_test.sh DEB_DIR
set -euo pipefail
command -v lintian >/dev/null || { echo "lintian_test: lintian is not installed" >&2; exit 77; }
lintian --fail-on error,warning --display-info "$1"/kvelmar_*.deb "$1"/kvelmar-sim_*.deb
echo "lintian_test: no errors, no warnings"
