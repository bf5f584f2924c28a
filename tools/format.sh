#!/usr/bin/env bash
# Formats the C++ sources with .clang-format.
#   tools/format.sh              formats the files changed since main (committed on this
#                                branch, staged, unstaged or new)
#   tools/format.sh FILE...      formats these files
#   tools/format.sh --all        formats every tracked source
#   tools/format.sh --check [--all | FILE...]
#                                changes nothing; names each file that is not formatted
#                                and exits 1 if there is one (CI runs --check --all)
# KVELMAR_FORMAT_BASE names another base than main for "changed".
set -euo pipefail
cd "$(dirname "$0")/.."

tool=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$tool" ]; then
  echo "format.sh: clang-format is not installed (tools/install-deps.sh installs it)" >&2
  exit 2
fi

check=0; all=0; files=()
for arg in "$@"; do
  case $arg in
    --check) check=1 ;;
    --all) all=1 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    -*) echo "format.sh: unknown option $arg" >&2; exit 2 ;;
    *) files+=("$arg") ;;
  esac
done

is_source() { [[ $1 == *.cpp || $1 == *.h ]] && [ -f "$1" ]; }

if [ $all = 1 ]; then
  mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
elif [ ${#files[@]} -eq 0 ]; then
  base=${KVELMAR_FORMAT_BASE:-main}
  since=$(git merge-base HEAD "$base" 2>/dev/null || echo HEAD)
  mapfile -t files < <({ git diff --name-only --diff-filter=d "$since" -- '*.cpp' '*.h'
                         git ls-files --others --exclude-standard -- '*.cpp' '*.h'; } | sort -u)
fi

todo=()
for f in "${files[@]}"; do
  is_source "$f" && todo+=("$f")
done
[ ${#todo[@]} -eq 0 ] && { echo "format.sh: no source to format"; exit 0; }

if [ $check = 0 ]; then
  printf '%s\0' "${todo[@]}" | xargs -0 -n 50 "$tool" -i --style=file
  echo "format.sh: formatted ${#todo[@]} file(s)"
  exit 0
fi

# --dry-run -Werror reports each differing line as "FILE:LINE:COL: error: ..."; keep only
# the names. Files go in batches, the batches side by side.
mapfile -t bad < <(printf '%s\0' "${todo[@]}" |
  xargs -0 -n 40 -P "$(nproc)" "$tool" --dry-run -Werror --style=file 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ ${#bad[@]} -gt 0 ]; then
  echo "format.sh: ${#bad[@]} of ${#todo[@]} file(s) are not formatted (run tools/format.sh FILE... or --all):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "format.sh: ${#todo[@]} file(s) formatted as .clang-format says"
