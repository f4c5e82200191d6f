#!/usr/bin/env bash
# One end-to-end run: starts the simulator program (tools/vexsim) on a pseudo-terminal with a
# log, maps COM7 to it, runs the end-to-end test program (tests/e2e) and ends the simulator
# when the test asks for the hang-up (it creates <workdir>/hangup).
#   scripts/e2e_run.sh linux   <e2e_app_test>     <vexsim> <workdir>
#   scripts/e2e_run.sh windows <e2e_app_test.exe> <vexsim> <workdir>   (WINEPREFIX set)
# Linux: COM7 is mapped by the INI group [Ports]; Windows: by the link dosdevices/com7 of the
# Wine prefix. Needs a display (xvfb-run). The simulator's log is <workdir>/vexsim.log.
set -euo pipefail
mode=$1 exe=$2 vexsim=$3 work=$4
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
case "$mode" in
  linux) link="$work/com7" ;;
  windows)
    [ -n "${WINEPREFIX:-}" ] || { echo "e2e_run.sh: WINEPREFIX is not set" >&2; exit 2; }
    mkdir -p "$WINEPREFIX/dosdevices"
    link="$WINEPREFIX/dosdevices/com7"
    rm -f "$link" ;;
  *) echo "e2e_run.sh: mode is linux or windows" >&2; exit 2 ;;
esac

"$vexsim" --link "$link" --log "$work/vexsim.log" > "$work/vexsim.out" 2>&1 &
sim=$!
watcher=
cleanup() {
  [ -n "$watcher" ] && kill "$watcher" 2>/dev/null || true
  kill "$sim" 2>/dev/null || true
  wait "$sim" 2>/dev/null || true
  if [ "$mode" = windows ]; then rm -f "$link"; fi
}
trap cleanup EXIT
for _ in $(seq 200); do [ -L "$link" ] && break; sleep 0.05; done
[ -L "$link" ] || { echo "e2e_run.sh: the simulator did not publish $link" >&2; cat "$work/vexsim.out" >&2; exit 1; }

# The hang-up on request: the test cannot end a Linux process from inside Wine.
( while kill -0 "$sim" 2>/dev/null; do
    if [ -f "$work/hangup" ]; then kill -TERM "$sim"; break; fi
    sleep 0.05
  done ) &
watcher=$!

set +e
if [ "$mode" = linux ]; then
  BRENTA_E2E_DIR="$work" BRENTA_E2E_LINK="$link" "$exe"
else
  BRENTA_E2E_DIR="Z:${work//\//\\}" BRENTA_E2E_LINK=COM7 "$here/wine_run.sh" "$exe"
fi
rc=$?
set -e
exit $rc
