#!/usr/bin/env bash
# The Windows build and its tests, on this Linux machine: builds the static wxWidgets for MSW
# once (scripts/build_wx_mingw.sh, cached outside the checkout), cross-builds Brenta with
# MinGW-w64, runs the Windows test programs under Wine in a prefix of this run's own (window
# tests in a virtual X server), runs the end-to-end test on Linux and on Windows against the
# simulator and compares the two simulator logs, then packages the zip and the setup program,
# unpacks the zip into a fresh folder and starts the program from there against the simulator,
# runs the fleet commands of its brenta-cli.exe against a PostgreSQL server of its own
# (tests/windows/fleet_wine_test.sh), and installs, runs and uninstalls the setup program as an
# ordinary user (scripts/setup_test_windows.sh). libpq and OpenSSL for Windows come from
# scripts/build_pq_mingw.sh, cached beside the toolkit.
#   scripts/test_windows.sh [linux-build-dir]   (default build; needs its vexsim and
#                                                 e2e_app_test, which scripts/test.sh builds)
# Prints "test_windows.sh: <passed> passed, <failed> failed" as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
linux_build=$(cd "${1:-build}" && pwd)
JOBS=${JOBS:-$(nproc)}
bash scripts/setup_windows.sh
# One virtual X server for the whole run: Wine keeps one desktop process per prefix, which
# must not outlive its display between the test programs.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$root/scripts/test_windows.sh" "$@"
fi

t0=$(date +%s)
deps=$(JOBS=$JOBS nice scripts/build_wx_mingw.sh | tail -n1)
t1=$(date +%s)
echo "test_windows.sh: toolkit for Windows ready in $((t1 - t0)) s ($deps)"
# libpq and OpenSSL for the fleet commands, cached the same way.
pq=$(JOBS=$JOBS nice scripts/build_pq_mingw.sh | tail -n1)
t1b=$(date +%s)
echo "test_windows.sh: libpq and OpenSSL for Windows ready in $((t1b - t1)) s ($pq)"
t1=$t1b

cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
      -DBRENTA_WIN_DEPS="$deps" -DBRENTA_WIN_PQ="$pq" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-win -j"$JOBS"
t2=$(date +%s)
echo "test_windows.sh: Windows build in $((t2 - t1)) s"

# The run's own Wine prefix, prepared once per build folder.
export WINEPREFIX="$root/build-win/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.brenta-ready" ]; then
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.brenta-ready"
fi

passed=0 failed=0
count() { if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $*" >&2; fi; }
sims=()
stop_sims() { for p in "${sims[@]}"; do kill "$p" 2>/dev/null || true; wait "$p" 2>/dev/null || true; done; sims=(); }
trap 'stop_sims; wineserver -k 2>/dev/null || true' EXIT

# The simulator behind COM8 for the serial tests of windows_tests.
mkdir -p "$WINEPREFIX/dosdevices"
rm -f "$WINEPREFIX/dosdevices/com8"
"$linux_build/vexsim" --link "$WINEPREFIX/dosdevices/com8" >/dev/null 2>&1 &
sims+=($!)
for _ in $(seq 200); do [ -L "$WINEPREFIX/dosdevices/com8" ] && break; sleep 0.05; done
export BRENTA_WIN_SIM_PORT=COM8

log=$(mktemp)
set +e
ctest --test-dir build-win --output-on-failure --no-tests=error 2>&1 | tee "$log"
set -e
line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1 || true)
rm -f "$log"
if [ -n "$line" ]; then
  f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
  a=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
  passed=$((passed + a - f)); failed=$((failed + f))
else
  failed=$((failed + 1))
fi
# Figures, not a test: the link's round trip and idle CPU under Wine.
scripts/wine_run.sh build-win/link_bench_win.exe COM8 --short || echo "link_bench_win failed" >&2
stop_sims

# End to end on both systems; the simulator must have seen the same frames and writes.
e2e="$root/build-win/e2e"
count scripts/e2e_run.sh linux "$linux_build/e2e_app_test" "$linux_build/vexsim" "$e2e/linux"
count scripts/e2e_run.sh windows "$root/build-win/e2e_app_test.exe" "$linux_build/vexsim" "$e2e/windows"
compare_logs() {
  # Up to the end of the auto-calibration every frame is the same; the live polls that
  # follow differ only in how many fit before the hang-up.
  local cut='request 50: 10 D9 01'
  for s in linux windows; do
    # Without the simulator's time stamps (date and time, the first two fields).
    cut -d' ' -f3- "$e2e/$s/vexsim.log" > "$e2e/$s/frames.log"
    awk -v cut="$cut" '{print} $0 ~ cut {n=NR} n && NR>=n+2 {exit}' "$e2e/$s/frames.log" > "$e2e/$s/jobs.log"
    awk -v cut="$cut" 'seen>=3 {print} $0 ~ cut {seen=1} seen {seen++}' "$e2e/$s/frames.log" | sort -u > "$e2e/$s/polls.log"
  done
  [ -s "$e2e/linux/jobs.log" ] && diff -u "$e2e/linux/jobs.log" "$e2e/windows/jobs.log" &&
    [ -s "$e2e/linux/polls.log" ] && diff -u "$e2e/linux/polls.log" "$e2e/windows/polls.log"
}
count compare_logs

# The package: no foreign DLL, unpacked into a fresh folder, started there against the
# simulator; it connects (asks the interface for its firmware) and keeps running.
packaged=$(scripts/package_windows.sh build-win) || packaged=""
zip=$(echo "$packaged" | grep '\.zip$' || true)
setup=$(echo "$packaged" | grep -- '-setup\.exe$' || true)
count test -n "$zip" -a -f "$zip"
count test -n "$setup" -a -f "$setup"
run_from_zip() {
  local dir="$root/build-win/unpacked" pid ok=1
  rm -rf "$dir"; mkdir -p "$dir"
  unzip -q "$zip" -d "$dir"
  local app; app=$(ls -d "$dir"/norvik-*)
  [ -f "$app/brenta.exe" ] && [ -f "$app/lang/de/brenta.mo" ] || return 1
  # The read-me in German and in English.
  grep -q 'entpacken' "$app/LIESMICH.txt" && grep -q 'Unpack' "$app/README.txt" || return 1
  # libpq and OpenSSL are linked in: their license texts go with them.
  grep -q 'Apache License' "$app/licenses/OpenSSL-LICENSE.txt" &&
    grep -q 'PostgreSQL' "$app/licenses/PostgreSQL-COPYRIGHT.txt" || return 1
  printf '[General]\r\nCOMPort=COM7\r\nLanguage=German\r\n' > "$app/brenta.ini"
  rm -f "$WINEPREFIX/dosdevices/com7" "$dir/vexsim.log"
  "$linux_build/vexsim" --link "$WINEPREFIX/dosdevices/com7" --log "$dir/vexsim.log" >/dev/null 2>&1 &
  sims+=($!)
  for _ in $(seq 200); do [ -L "$WINEPREFIX/dosdevices/com7" ] && break; sleep 0.05; done
  (cd "$app" && exec "$root/scripts/wine_run.sh" brenta.exe) &
  pid=$!
  for _ in $(seq 600); do grep -q ' request 5A:' "$dir/vexsim.log" 2>/dev/null && break; sleep 0.05; done
  grep -q ' request 5A:' "$dir/vexsim.log" 2>/dev/null || ok=0
  # Still running a moment later (no crash after connecting).
  sleep 1
  kill -0 "$pid" 2>/dev/null || ok=0
  wineserver -k 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  stop_sims
  grep -q 'COMPort=COM7' "$app/brenta.ini" || ok=0
  [ $ok = 1 ]
}
count run_from_zip

# brenta-cli.exe from the zip against the simulator, and the Linux brenta-cli against another:
# the same commands must send the same frames and write the same bytes; the Windows run also
# writes its service record and calibration report beside brenta.ini (exit status 0, not 4).
cli_from_zip() {
  local dir="$root/build-win/unpacked" out="$root/build-win/cli" ok=1
  local app; app=$(ls -d "$dir"/norvik-* 2>/dev/null) || return 1
  [ -f "$app/brenta-cli.exe" ] || return 1
  rm -rf "$out"; mkdir -p "$out/linux"
  printf '[General]\r\nCOMPort=COM7\r\n' > "$app/brenta.ini"
  cp "$app/brenta.ini" "$out/linux/brenta.ini"
  run_side() { # side, link, ini, port, program...: the simulator behind link
    local side=$1 link=$2 ini=$3 port=$4; shift 4
    rm -f "$link" "$out/$side.vexsim.log"
    "$linux_build/vexsim" --link "$link" --co2 1040 --log "$out/$side.vexsim.log" >/dev/null 2>&1 &
    sims+=($!)
    for _ in $(seq 200); do [ -L "$link" ] && break; sleep 0.05; done
    # From the settings file's folder, so that Wine gets a plain relative file name.
    local folder; folder=$(dirname "$ini")
    (cd "$folder" && "$@" info --ini brenta.ini --port "$port") > "$out/$side.info.txt" \
      2>>"$out/$side.err" || return 1
    grep -q 'SN123456' "$out/$side.info.txt" || return 1
    (cd "$folder" && "$@" calibrate --reference 1000 --yes --ini brenta.ini --port "$port") \
      > "$out/$side.cal.txt" 2>>"$out/$side.err" || return 1
    stop_sims
    cut -d' ' -f3- "$out/$side.vexsim.log" > "$out/$side.frames.log"
  }
  run_side windows "$WINEPREFIX/dosdevices/com7" "$app/brenta.ini" COM7 \
    "$root/scripts/wine_run.sh" "$app/brenta-cli.exe" || ok=0
  wineserver -k 2>/dev/null || true
  run_side linux "$out/linux/com7" "$out/linux/brenta.ini" "$out/linux/com7" \
    "$linux_build/brenta-cli" || ok=0
  grep -q '^write ' "$out/windows.frames.log" || ok=0
  diff -u "$out/linux.frames.log" "$out/windows.frames.log" || ok=0
  ls "$app"/service/service-log.csv "$app"/service/reports/*.html >/dev/null 2>&1 || ok=0
  [ $ok = 1 ]
}
count cli_from_zip

# The fleet commands of brenta-cli.exe from the zip against a PostgreSQL server of this run's
# own (TLS to localhost, the password file at its Windows place): each of its checks counts.
fleet_from_zip() {
  local app; app=$(ls -d "$root/build-win/unpacked"/norvik-* 2>/dev/null) || { failed=$((failed + 1)); return; }
  local log="$root/build-win/fleet-wine.log" line
  set +e
  tests/windows/fleet_wine_test.sh "$app/brenta-cli.exe" "$linux_build/vexsim" \
    "$root/build-win/fleet" 2>&1 | tee "$log"
  set -e
  wineserver -k 2>/dev/null || true
  line=$(grep -E '^fleet_wine_test.sh: [0-9]+ passed, [0-9]+ failed$' "$log" | tail -n1 || true)
  if [ -z "$line" ]; then
    failed=$((failed + 1)); echo "FAILED: fleet_wine_test.sh" >&2; return
  fi
  passed=$((passed + $(echo "$line" | sed -E 's/.* ([0-9]+) passed.*/\1/')))
  failed=$((failed + $(echo "$line" | sed -E 's/.* ([0-9]+) failed$/\1/')))
}
fleet_from_zip
t3=$(date +%s)
echo "test_windows.sh: build and zip tests in $((t3 - t2)) s"

# The setup program: installed, used by a user who cannot write the program folder, and
# uninstalled, in a fresh prefix of a throwaway account.
if [ -n "$setup" ] && [ -f "$setup" ]; then
  set +e
  scripts/setup_test_windows.sh "$setup" "$linux_build/vexsim" "$root/build-win/setup-test"
  status=$?
  set -e
  case $status in
    0) passed=$((passed + 1)) ;;
    77) echo "test_windows.sh: the setup test needs root (skipped)" ;;
    *) failed=$((failed + 1)); echo "FAILED: setup_test_windows.sh" >&2 ;;
  esac
fi
t4=$(date +%s)
echo "test_windows.sh: setup test in $((t4 - t3)) s"
echo "test_windows.sh: Windows tests in $((t4 - t2)) s"
echo "test_windows.sh: ${passed} passed, ${failed} failed"
[ "$failed" = 0 ]
