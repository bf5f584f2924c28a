#!/usr/bin/env bash
# The collector's service and timer of the package in DEB_DIR, as systemd-analyze verify
# sees them in the unpacked package with this machine's own units beside them: their
# programs there, and not one complaint (an unknown key is only a warning to systemd,
# but a setting it ignores is a fault here).
#   units_test.sh DEB_DIR
set -euo pipefail
command -v systemd-analyze >/dev/null || { echo "units_test: systemd-analyze is not installed" >&2; exit 77; }
[ -d /lib/systemd/system ] || { echo "units_test: no systemd units on this machine" >&2; exit 77; }
work="$(mktemp -d /tmp/kvelmar-units-test-XXXXXX)"
trap 'rm -rf "$work"' EXIT
root="$work/root"
dpkg-deb -x "$(ls "$1"/kvelmar_*.deb)" "$root"
units="$root/lib/systemd/system"
cp -an /lib/systemd/system/. "$units/"
systemd-analyze verify --root="$root" --man=no "$units/kvelmar-collect.service" "$units/kvelmar-collect.timer" \
  "$units/kvelmar-web.service" \
  >"$work/verify.out" 2>&1 || { cat "$work/verify.out" >&2; echo "units_test: systemd-analyze verify failed" >&2; exit 1; }
if [ -s "$work/verify.out" ]; then
  cat "$work/verify.out" >&2
  echo "units_test: systemd-analyze verify complains" >&2
  exit 1
fi
echo "units_test: kvelmar-collect.service and kvelmar-collect.timer verified"
