#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over our sources as the build compiles them: every
# finding is an error. Needs a configured and built tree (compile_commands.json and the
# Qt moc output): tools/test.sh runs it after the plain build.
#   tools/tidy.sh [-p BUILD_DIR] [--all] [FILE...]
#     default   the core, the window, the transport, the simulator and the programs
#     --all     the tests, fuzz targets and benchmarks too
#     FILE...   only these (.cpp files of the build)
# KVELMAR_TIDY_JOBS sets the parallel runs (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build; all=0; files=()
while [ $# -gt 0 ]; do
  case $1 in
    -p) build=$2; shift ;;
    --all) all=1 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    -*) echo "tidy.sh: unknown option $1" >&2; exit 2 ;;
    *) files+=("$1") ;;
  esac
  shift
done

tool=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tool" ]; then
  echo "tidy.sh: clang-tidy is not installed (tools/install-deps.sh installs it)" >&2
  exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
  echo "tidy.sh: no $build/compile_commands.json: configure and build first (cmake --preset plain)" >&2
  exit 2
fi

# A compile database of the chosen files, each once (the transport compiles a few
# platform sources again; one run of each is enough). Generated files (moc) are not
# ours to fix.
db=$(mktemp -d)
trap 'rm -rf "$db"' EXIT
git ls-files -z -- '*.cpp' >"$db/tracked"
python3 - "$build/compile_commands.json" "$db/compile_commands.json" "$db/tracked" \
  "$all" "${files[@]}" <<'PY'
import json, os, sys
src, dst, everything = sys.argv[1], sys.argv[2], sys.argv[4] == "1"
wanted = {os.path.normpath(w) for w in sys.argv[5:]}
tracked = set(open(sys.argv[3]).read().split("\0")) - {""}
root = os.getcwd()
chosen, seen = [], set()
for entry in json.load(open(src)):
    path = os.path.relpath(os.path.join(entry["directory"], entry["file"]), root)
    if path in seen or path not in tracked:
        continue
    if wanted:
        if path not in wanted:
            continue
    elif not everything and path.split("/")[0] in ("tests", "fuzz", "bench"):
        continue
    seen.add(path)
    chosen.append(entry)
json.dump(chosen, open(dst, "w"), indent=1)
PY
mapfile -t files < <(python3 -c 'import json,os,sys; [print(os.path.relpath(os.path.join(e["directory"], e["file"]))) for e in json.load(open(sys.argv[1]))]' "$db/compile_commands.json")
if [ ${#files[@]} -eq 0 ]; then
  echo "tidy.sh: none of the given files is compiled by $build" >&2
  exit 2
fi

jobs=${KVELMAR_TIDY_JOBS:-$(nproc)}
echo "tidy.sh: ${#files[@]} file(s), $jobs at a time"
start=$SECONDS
# One clang-tidy per file; each prints its findings in one piece, and only on failure.
status=0
printf '%s\0' "${files[@]}" | xargs -0 -P "$jobs" -n 1 sh -c '
  out=$("$0" -p "$1" --quiet --extra-arg=-Wno-unknown-warning-option "$2" 2>&1) && exit 0
  printf "%s\n" "$out" | grep -v "warnings\{0,1\} generated\.$\|^Suppressed [0-9]* warnings\|^Use -header-filter\|^Error while processing" || true
  printf "tidy.sh: findings in %s\n" "$2"
  exit 1' "$tool" "$db" || status=1
echo "tidy.sh: $((SECONDS - start)) s"
[ $status = 0 ] && echo "tidy.sh: no findings"
exit $status
