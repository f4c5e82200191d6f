#!/usr/bin/env bash
# Runs a Windows program under Wine in the test run's own prefix: CTest's emulator for the
# cross-built test programs, and what the Windows scripts use. Never touches ~/.wine.
#   WINEPREFIX   required: the prefix to use (scripts/test_windows.sh prepares one)
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine_run.sh: set WINEPREFIX to the test run's own Wine prefix" >&2
  exit 2
fi
export WINEPREFIX
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installation prompts: the program needs neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# A Windows console program ends its lines with CR LF; CTest reads the test lists as Linux
# lines.
set -o pipefail
wine "$@" | tr -d '\r'
