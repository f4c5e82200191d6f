#!/usr/bin/env bash
# Builds Norvik, runs it against the simulated VexInterface in a virtual X server and saves a
# picture of each notebook page, of the COM port dialog, of the calibration dialog and of the
# two-point calibration's three steps, of the result window and of the window for several
# transmitters (three more simulators on COM3, COM4, COM5) (PNG) into a folder:
#
#   scripts/screenshots.sh [folder]      default folder: build/screenshots
#
# The program runs as a copy in build/screenshot-demo/ with its own brenta.ini (German,
# COM7 = the simulator); the environment variable BRENTA_SCREENSHOT_DIR makes it read the
# transmitter, switch live polling on, show each page, save it and quit.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/demo_copy.sh
build=${BRENTA_BUILD_DIR:-build}  # the build folder (default build/)
bash scripts/setup.sh
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target brenta brenta-cli vexsim catalogues

out=$(realpath -m "${1:-$build/screenshots}")
demo="$build/screenshot-demo"
link="$(realpath -m "$demo")/com7"
rm -rf "$demo"
mkdir -p "$demo" "$out"
rm -f "$out"/*.png
copy_program_to_demo "$build" "$demo"
batch_links=()
for n in 3 4 5; do batch_links+=("$(realpath -m "$demo")/com$n"); done
printf '[General]\nCOMPort=COM7\nLanguage=%s\n[Batch]\nPorts=COM3,COM4,COM5\n[Ports]\nCOM7=%s\nCOM3=%s\nCOM4=%s\nCOM5=%s\n' \
  "${BRENTA_LANGUAGE:-German}" "$link" "${batch_links[@]}" > "$demo/brenta.ini"

# A reference gas still settling: the trend on the Messwerte page shows its curve.
"$build/vexsim" --link "$link" --date 2010-03-05 --co2-settle 1150:1000:20 >/dev/null &
sims=($!)
trap 'kill "${sims[@]}" 2>/dev/null || true; wait "${sims[@]}" 2>/dev/null || true' EXIT
# The window for several transmitters: one settled, one gas still flowing in, one drifting.
"$build/vexsim" --link "${batch_links[0]}" --serial SN240311 --co2 1012 --wander >/dev/null &
sims+=($!)
"$build/vexsim" --link "${batch_links[1]}" --serial SN240312 --co2-settle 1180:1004:40 >/dev/null &
sims+=($!)
"$build/vexsim" --link "${batch_links[2]}" --serial SN240313 --co2-settle 920:990:90 >/dev/null &
sims+=($!)
for l in "$link" "${batch_links[@]}"; do
  for _ in $(seq 100); do
    [ -e "$l" ] && break
    sleep 0.05
  done
  [ -e "$l" ] || { echo "screenshots.sh: the simulator did not start" >&2; exit 1; }
done

# A separate HOME: the single-instance lock of a Norvik that you are running does not stop this one.
export HOME="$(realpath -m "$demo")"
BRENTA_SCREENSHOT_DIR="$out" timeout 120 \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$demo/brenta"

# A calibration report: brenta-cli calibrates the simulated transmitter against a reference gas
# (readings taken at once), and headless Chromium prints the report's first A4 page as a picture.
printf '[Calibration]\nVerifyDelay=0\n[Service]\nTechnician=Erika Muster\nCalibrationIntervalMonths=12\n' \
  >> "$demo/brenta.ini"
report=$(LANG=de_DE.UTF-8 "$demo/brenta-cli" calibrate --ini "$demo/brenta.ini" --reference 1000 \
           --gas-id "CO2-1000-LOT7" --gas-uncertainty 10 --gas-expiry 2099-06-30 \
           --pressure 1013 --temperature 22.5 --yes | sed -n 's/^Kalibrationsprotokoll:\t//p')
[ -n "$report" ] || { echo "screenshots.sh: no calibration report" >&2; exit 1; }
timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run \
  --user-data-dir="$(realpath -m "$demo")/chromium" --hide-scrollbars --window-size=794,1123 \
  --screenshot="$out/report.png" "file://$report" >/dev/null 2>&1

count=$(find "$out" -name '*.png' | wc -l)
echo "screenshots.sh: $count pictures in $out"
[ "$count" -ge 6 ]
