#!/usr/bin/env bash
# Debian packages the build, the tests and the demo need. Runs as root or through sudo.
set -euo pipefail
pkgs=(g++ cmake ninja-build pkg-config ccache libgtest-dev libgmock-dev libbenchmark-dev
      libmodbus-dev socat
      # the format and static checks of tools/format.sh and tools/tidy.sh (pinned: another
      # version formats differently)
      clang-format-14 clang-tidy-14
      # the Debian package: cpack looks up library dependencies with dpkg-shlibdeps
      dpkg-dev
      # the window: Qt 6 widgets, printing, serial port list, SVG images, the offscreen
      # and X11 platforms; Xvfb for the end-to-end tests and the screenshots
      qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev qt6-qpa-plugins
      qt6-translations-l10n
      libgl-dev xvfb xauth fonts-dejavu-core
      # the accessibility test: a private D-Bus session and the AT-SPI bus
      dbus-daemon dbus-bin at-spi2-core
      # the history database: SQLite embedded, PostgreSQL for a utility's server (the tests
      # start a private PostgreSQL 15 cluster with initdb and pg_ctl)
      libsqlite3-dev sqlite3 libpq-dev postgresql-15
      # plots in the window
      qt6-charts-dev libqt6opengl6-dev
      # printed pages checked as text and rendered to PNG
      poppler-utils
      # kvelmar-web: HTTP(S) with OpenSSL, JSON, argon2id password hashes, .xlsx sheets,
      # the browser's chart library; its browser test (headless chromium and its driver
      # under selenium), its .xlsx sheets read back by LibreOffice and its load figures (wrk)
      libcpp-httplib-dev libssl-dev nlohmann-json3-dev libsodium-dev libxlsxwriter-dev
      libjs-chart.js chromium chromium-driver python3-selenium libreoffice-calc-nogui wrk
      # the service units, the package check, manual pages, a clean Debian root for the
      # package test, and load for the end-to-end runs
      systemd lintian help2man debootstrap stress-ng)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
