#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer + AddressSanitizer + UBSan) and runs
# each for a while, starting from the committed seeds. A command for people, not CI.
#   tools/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]     (default 60, every target)
# Needs clang and libclang-rt-dev (the libFuzzer runtime). New inputs go to
# build-fuzz/work/<target>, findings to build-fuzz/findings/<target>/; copy a finding
# into fuzz/corpus/<target>/ once its fault is fixed, so the tests replay it.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
dir=build-fuzz

cmake --preset fuzz >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzz.cpp; do
    name=$(basename "$src" .cpp)
    targets+=("${name%_fuzz}")
  done
fi
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]/%/_fuzz}"

status=0
for target in "${targets[@]}"; do
  mkdir -p "$dir/work/$target" "$dir/findings/$target"
  echo "== $target: ${seconds}s"
  if ! "$dir/bin/${target}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
       -print_final_stats=1 -artifact_prefix="$dir/findings/$target/" \
       "$dir/work/$target" "fuzz/corpus/$target" 2>"$dir/work/$target.log"; then
    status=1
    grep -E 'ERROR|invariant|runtime error|SUMMARY' "$dir/work/$target.log" | head -5 || true
  fi
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::average_exec_per_sec' "$dir/work/$target.log" || true
done
exit $status
