#!/bin/sh
# Runs a test program with the accessibility layer switched on, as a screen reader's
# desktop has it: inside a private D-Bus session (dbus-run-session) on an X server
# (xvfb-run), the AT-SPI bus of at-spi2-core, its status set to enabled. Qt then sends
# its accessibility events, which the test catches in process.
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || launcher=/usr/lib/at-spi2-core/at-spi-bus-launcher
"$launcher" --launch-immediately &
pid=$!
# The status is set once the bus service answers (dbus-send retries until it does).
i=0
until dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
    org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
    >/dev/null 2>&1; do
  i=$((i + 1))
  [ $i -ge 100 ] && break
  sleep 0.1
done
"$@"
status=$?
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $status
