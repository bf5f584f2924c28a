#!/usr/bin/env bash
# kvelmar-web under wrk on loopback: the fleet page of a history against a prepared file
# of the same server (the chart library, served from memory), 64 connections, 30 s
# each; the server's RSS before and after, and after 100,000 more requests.
#   bench/web_wrk.sh BUILD_DIR HISTORY
# A big history: KVELMAR_WEB_BENCH_KEEP=/tmp/big.sqlite BUILD_DIR/bin/web_bench
set -euo pipefail
build=$1 history=$2
command -v wrk >/dev/null || { echo "web_wrk: wrk is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
echo 'bench password' | "$build/bin/kvelmar-web" user add bench --users "$work/users" >/dev/null
"$build/bin/kvelmar-web" --history "$history" --users "$work/users" --listen 127.0.0.1:0 >"$work/out" &
server=$!
for _ in $(seq 100); do grep -q ':[0-9]*,' "$work/out" 2>/dev/null && break; sleep 0.1; done
port=$(sed -n 's/.*:\([0-9]*\),.*/\1/p' "$work/out")
cookie=$(curl -s -o /dev/null -D - -d 'user=bench&password=bench password' "http://127.0.0.1:$port/signin" |
  sed -n 's/^Set-Cookie: \(kvelmar_session=[0-9a-f]*\).*/\1/p')
rss() { awk '/VmRSS/ {print $2 " kB"}' "/proc/$server/status"; }
curl -s -H "Cookie: $cookie" "http://127.0.0.1:$port/fleet" -o "$work/fleet.html"
echo "fleet page: $(stat -c %s "$work/fleet.html") bytes; RSS before: $(rss)"
for path in /fleet /static/chart.min.js; do
  echo "== $path"
  wrk -t2 -c64 -d30s --latency -H "Cookie: $cookie" "http://127.0.0.1:$port$path" | grep -E 'Latency|99%|Requests/sec|errors|Non-2xx|requests in'
  echo "RSS: $(rss)"
done
