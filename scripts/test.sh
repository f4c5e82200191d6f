#!/usr/bin/env bash
# Builds Brenta from scratch and runs every test: the normal build (GUI tests in a virtual
# X server) and the Debian package made from it, the window-free layers under
# AddressSanitizer+UndefinedBehaviorSanitizer, the link under ThreadSanitizer, and a short
# libFuzzer run. Fails when any test fails or none ran.
# Then the Windows build (cross-built with MinGW-w64) and its tests under Wine, see
# scripts/test_windows.sh.
#   BRENTA_QUICK=1 scripts/test.sh           only the normal build and its tests (and Windows)
#   BRENTA_SKIP_WINDOWS=1 scripts/test.sh    without the Windows build and tests
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
JOBS=$(nproc)
total_pass=0
total_fail=0

run_ctest() { # build-dir, extra ctest args...
  local dir=$1; shift
  local log; log=$(mktemp)
  set +e
  (cd "$dir" && ${exec_ctest_prefix[@]+"${exec_ctest_prefix[@]}"} ctest --output-on-failure --no-tests=error -j"$JOBS" "$@") 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  local line; line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n1 || true)
  rm -f "$log"
  if [ -n "$line" ]; then
    local failed=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
    local all=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
    total_pass=$((total_pass + all - failed)); total_fail=$((total_fail + failed))
  fi
  if [ "$rc" != 0 ]; then [ -n "$line" ] || total_fail=$((total_fail + 1)); return 1; fi
}

status=0
exec_ctest_prefix=()
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$JOBS"
# GUI tests need a display; one virtual X server serves the whole run.
if [ -z "${DISPLAY:-}" ]; then
  export BRENTA_XVFB=1
  exec_ctest_prefix=(xvfb-run -a -s "-screen 0 1280x1024x24")
else
  exec_ctest_prefix=()
fi
run_ctest build || status=1
# The Debian package: lintian, then the unpacked program from a read-only folder.
if BRENTA_SKIP_SETUP=1 BRENTA_BUILD_DIR=build bash scripts/package_test.sh; then
  total_pass=$((total_pass + 1))
else
  total_fail=$((total_fail + 1)); status=1
fi

if [ -z "${BRENTA_QUICK:-}" ]; then
  # Window-free layers under ASan+UBSan.
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DBRENTA_GUI=OFF -DBRENTA_SANITIZE=address,undefined >/dev/null
  cmake --build build-asan -j"$JOBS"
  run_ctest build-asan -LE fuzz || status=1
  # The link (two threads share the receive ring), the per-port workers, brenta-cli on several
  # ports and the journal with many writers under TSan.
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DBRENTA_GUI=OFF -DBRENTA_SANITIZE=thread >/dev/null
  cmake --build build-tsan -j"$JOBS"
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan.supp"
  run_ctest build-tsan -L 'link|threads' -LE fuzz || status=1
  # A short fuzz run of the receive hook and frame parser.
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DBRENTA_GUI=OFF -DBRENTA_TESTS=ON -DBRENTA_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j"$JOBS"
  run_ctest build-fuzz -L fuzz || status=1
fi

if [ -z "${BRENTA_SKIP_WINDOWS:-}" ]; then
  # Uses this run's Linux build for the simulator and the Linux half of the end-to-end test.
  log=$(mktemp)
  set +e
  bash scripts/test_windows.sh build 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  set -e
  line=$(grep -E '^test_windows.sh: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n1 || true)
  rm -f "$log"
  if [ -n "$line" ]; then
    total_pass=$((total_pass + $(echo "$line" | sed -E 's/.*: ([0-9]+) passed.*/\1/')))
    total_fail=$((total_fail + $(echo "$line" | sed -E 's/.* ([0-9]+) failed.*/\1/')))
  elif [ "$rc" != 0 ]; then
    total_fail=$((total_fail + 1))
  fi
  [ "$rc" = 0 ] || status=1
fi

echo "test.sh: ${total_pass} passed, ${total_fail} failed"
exit $status
