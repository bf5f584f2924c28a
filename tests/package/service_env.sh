#!/usr/bin/env bash
# The KVELMAR_* settings of an environment file as a service given it in EnvironmentFile=
# gets them, each KEY=value followed by a NUL. systemd's own parser reads the file: its
# environment.d generator shares the parser with EnvironmentFile= (it also expands $NAME,
# which a service's environment file does not, so a file read this way holds no $; and it
# leaves out a key with an empty value, which a service gets as empty: the same to us).
# Exits 77 where systemd is not installed.
#   service_env.sh FILE
set -euo pipefail
gen=/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator
[ -x "$gen" ] || { echo "service_env: $gen is not installed" >&2; exit 77; }
dir="$(mktemp -d /tmp/kvelmar-service-env-XXXXXX)"
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/environment.d"
cp "$1" "$dir/environment.d/zz-settings.conf"
# Each line is NAME=value, the value in double quotes where it needs them, with \ before
# " \ ` $ and C escapes (\t, \n, \xHH) for control characters.
unquote() {
  local v="$1" out="" c i
  if [ "${v:0:1}" != '"' ]; then
    printf '%s' "$v"
    return
  fi
  v="${v:1:${#v}-2}"
  for ((i = 0; i < ${#v}; i++)); do
    c="${v:i:1}"
    if [ "$c" = '\' ]; then
      i=$((i + 1))
      c="${v:i:1}"
      case "$c" in
        t) c=$'\t' ;;
        n) c=$'\n' ;;
        r) c=$'\r' ;;
        x) printf -v c "\\x${v:i+1:2}"; i=$((i + 2)) ;;
      esac
    fi
    out+="$c"
  done
  printf '%s' "$out"
}
env -i XDG_CONFIG_HOME="$dir" "$gen" 2>"$dir/err" >"$dir/env" || { cat "$dir/err" >&2; exit 1; }
while IFS= read -r line; do
  case "$line" in
    KVELMAR_*=*) printf '%s=%s\0' "${line%%=*}" "$(unquote "${line#*=}")" ;;
  esac
done <"$dir/env"
