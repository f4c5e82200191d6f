#!/usr/bin/env bash
# Sets up, builds and starts Norvik against the simulated VexInterface.
#
# Your own settings stay untouched: the program keeps its settings beside its program file, so
# it runs as a demo copy in build/demo/ (program, catalogues, brenta.ini). That brenta.ini uses
# COM7, and its [Ports] group maps COM7 to the simulator's pseudo-terminal. Settings you change
# in the demo (language, COM port) stay in build/demo/brenta.ini for the next run. The
# simulator stops when Norvik ends.
#
#   scripts/run.sh            build and run
#   VEXSIM_ARGS="--firmware 4.0 --absent" scripts/run.sh   pass options to the simulator
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/demo_copy.sh
build=${BRENTA_BUILD_DIR:-build}  # the build folder (default build/)
bash scripts/setup.sh
cmake -S . -B "$build"
cmake --build "$build" -j"$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: there is no display (DISPLAY and WAYLAND_DISPLAY are empty); Norvik is a" >&2
  echo "        desktop program and needs one. scripts/screenshots.sh runs it in a virtual" >&2
  echo "        X server and saves a picture of each page instead." >&2
  exit 1
fi

demo="$build/demo"
user=$(id -un)
link="/tmp/brenta-demo-${user}-com7"
copy_program_to_demo "$build" "$demo"
if [ ! -f "$demo/brenta.ini" ]; then
  printf '[General]\nCOMPort=COM7\n[Ports]\nCOM7=%s\n' "$link" > "$demo/brenta.ini"
fi

# shellcheck disable=SC2086  # VEXSIM_ARGS is a list of options
"$build/vexsim" --link "$link" --wander ${VEXSIM_ARGS:-} &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -e "$link" ] && break
  kill -0 "$sim" 2>/dev/null || { echo "run.sh: the simulator did not start" >&2; exit 1; }
  sleep 0.05
done
[ -e "$link" ] || { echo "run.sh: the simulator did not publish $link" >&2; exit 1; }

echo "run.sh: Norvik on COM7 = $link (settings: $demo/brenta.ini)"
"$demo/brenta"
