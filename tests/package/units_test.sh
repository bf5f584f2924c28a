#!/usr/bin/env bash
# The collector's service and timer of the server package in DEB_DIR, as systemd-analyze verify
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
dpkg-deb -x "$(ls "$1"/kvelmar-batch_*.deb)" "$root"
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

# The service's exposure as systemd-analyze security rates it from the unit file alone:
# at most 2.0 ("OK"), with the protections the collector can live with.
(cd "$units" && systemd-analyze security --offline=true --no-pager kvelmar-collect.service) >"$work/security.out" 2>&1 ||
  { cat "$work/security.out" >&2; echo "units_test: systemd-analyze security failed" >&2; exit 1; }
score="$(sed -n 's/.*Overall exposure level for kvelmar-collect.service: \([0-9.]*\).*/\1/p' "$work/security.out")"
[ -n "$score" ] || { cat "$work/security.out" >&2; echo "units_test: no exposure level" >&2; exit 1; }
if ! awk -v s="$score" 'BEGIN { exit !(s <= 2.0) }'; then
  grep "✗" "$work/security.out" >&2 || true
  echo "units_test: kvelmar-collect.service is exposed: $score (at most 2.0)" >&2
  exit 1
fi
echo "units_test: kvelmar-collect.service and kvelmar-collect.timer verified, exposure $score"
