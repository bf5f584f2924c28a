#!/usr/bin/env bash
# Checks the layer order of CONTRIBUTING.md on every include of the tracked sources:
# a folder includes only its own headers, those of its own subfolders and those of the
# folders below it, and the core stays free of Qt. Prints each include that breaks the
# order; exits 1 if any.
#   tools/layers.sh
set -euo pipefail -o noglob
cd "$(dirname "$0")/.."

# What each folder may include besides itself (prefixes of the quoted include path).
allowed() {
  case $1 in
    platform/qt)                        echo "platform/" ;;
    tests*|bench|fuzz|tools*) echo "*" ;;
    window*)   echo "platform/ session/ history/ reports/ nodes/ device/ window/" ;;
    platform)  echo "" ;;
    device)    echo "platform/" ;;
    reports)   echo "device/ platform/" ;;
    reports/xlsx) echo "reports/ device/ platform/" ;;
    nodes)     echo "device/ platform/" ;;
    session)   echo "nodes/ device/ platform/" ;;
    link)      echo "session/ nodes/ reports/ device/ platform/" ;;
    transport) echo "platform/" ;;
    sim)       echo "device/ platform/" ;;
    history)   echo "reports/ device/ platform/" ;;
    history/sqlite|history/postgres) echo "history/ device/ platform/" ;;
    web)       echo "history/ reports/ nodes/ device/ platform/" ;;
    collector) echo "session/ history/ reports/ nodes/ device/ platform/" ;;
    *)         echo "?" ;;
  esac
}
# The toolkit-free core: the folders that build without Qt.
qt_free() {
  case $1 in
    platform|device|reports|nodes|session|link|transport|sim|reports/*|history|history/*|web|collector) return 0 ;;
    *) return 1 ;;
  esac
}

bad=0
while IFS= read -r -d '' file; do
  dir=${file%/*}
  rules=$(allowed "$dir")
  while IFS= read -r line; do
    inc=${line#*\"}; inc=${inc%%\"*}
    case $inc in */*) ;; *) continue ;; esac   # a header beside the file
    [ "${inc%/*}" = "$dir" ] && continue
    ok=0
    # A folder's subfolders are its parts (the history's back ends under history/): it
    # may include them, and they keep to their own row, without each other. Dialogs and
    # platform/qt/ stay out of the core by the check below.
    [[ $inc == "$dir"/* ]] && ok=1
    for rule in $rules; do
      case $rule in
        '*') ok=1 ;;
        # A part of a folder uses the folder's own headers, never a sibling part's.
        */) [[ $inc == "$rule"* ]] && ! [[ $dir == "$rule"* && ${inc#"$rule"} == */* ]] && ok=1 ;;
        *) [ "$inc" = "$rule" ] && ok=1 ;;
      esac
    done
    # The window's own headers are never for the core.
    if [ $ok = 1 ] && qt_free "$dir" && [[ $inc == platform/qt/* || $inc == window/* ]]; then
      ok=0
    fi
    if [ $ok = 0 ]; then
      echo "$file: includes $inc (${dir} may include: ${rules:-nothing outside itself})"
      bad=1
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  if qt_free "$dir" && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
    echo "$file: includes Qt, but ${dir} is part of the toolkit-free core"
    bad=1
  fi
done < <(git ls-files -z -- '*.h' '*.cpp')
[ $bad = 0 ] && echo "layers: every include keeps the layer order"
exit $bad
