#!/usr/bin/env bash
# Writes the release-qualification file beside each shipped program: <program without
# extension>.qok, an INI file whose section is the program's file name and whose key is the
# program's version "V<major>.<minor 2 digits>.<release 3>.<build 4>", with the MD5 digest of
# the program file exactly as shipped (after stripping) as its value. A program finds it at
# start and drops " TEST" from its version texts; a build from a checkout has none and stays
# TEST. Run it last on each program file: any later change of the file unqualifies it.
#
#   scripts/qualify.sh [--crlf] VERSION PROGRAM...    VERSION as in CMakeLists.txt (1.0.0.1)
#   --crlf: CR LF line ends (the Windows package)
set -euo pipefail
eol=$'\n'
if [ "${1:-}" = --crlf ]; then eol=$'\r\n'; shift; fi
[ $# -ge 2 ] || { echo "usage: qualify.sh [--crlf] VERSION PROGRAM..." >&2; exit 2; }
version=$1; shift
IFS=. read -r major minor release build <<<"$version"
key=$(printf 'V%d.%02d.%03d.%04d' "${major:-0}" "${minor:-0}" "${release:-0}" "${build:-0}")
for program in "$@"; do
  [ -f "$program" ] || { echo "qualify.sh: $program is missing" >&2; exit 1; }
  name=$(basename "$program")
  digest=$(md5sum "$program" | cut -d' ' -f1)
  qok="$(dirname "$program")/${name%.*}.qok"
  printf '[%s]%s%s=%s%s' "$name" "$eol" "$key" "$digest" "$eol" > "$qok"
  chmod 644 "$qok"
done
