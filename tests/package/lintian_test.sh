#!/usr/bin/env bash
# lintian on the Debian packages of DEB_DIR: no errors, no warnings, and, from a build with
# the hardening flags (KVELMAR_HARDENING=ON, a release build), none of the hardening tags
# (information only to lintian).
#   lintian_test.sh DEB_DIR
set -euo pipefail
command -v lintian >/dev/null || { echo "lintian_test: lintian is not installed" >&2; exit 77; }
out="$(mktemp /tmp/kvelmar-lintian-XXXXXX)"
trap 'rm -f "$out"' EXIT
lintian --fail-on error,warning --display-info "$1"/kvelmar_*.deb "$1"/kvelmar-batch_*.deb "$1"/kvelmar-sim_*.deb \
  >"$out" 2>&1 || { cat "$out" >&2; echo "lintian_test: errors or warnings" >&2; exit 1; }
cat "$out"
if [ "${KVELMAR_HARDENING:-OFF}" = ON ] && grep -q 'hardening-' "$out"; then
  echo "lintian_test: a binary lacks the hardening flags" >&2
  exit 1
fi
echo "lintian_test: no errors, no warnings$([ "${KVELMAR_HARDENING:-OFF}" != ON ] || echo ", no hardening tags")"
