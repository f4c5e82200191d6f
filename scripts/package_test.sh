#!/usr/bin/env bash
# The installed program, without installing it: builds the package (scripts/package.sh, which
# fails on lintian errors), unpacks it into a scratch root with dpkg-deb -x, makes the program
# folder read-only, and starts the unpacked `norvik` in a virtual X server against the
# simulated VexInterface, with HOME and XDG_CONFIG_HOME in the scratch folder. It must connect,
# read the transmitter (the screenshot tour does that and then closes the window), keep its
# settings in $XDG_CONFIG_HOME/norvik/ and leave the program folder as it was. The package
# carries the icon at 32 to 256 pixels and a scalable one, and manual pages for both programs.
# The packaged programs are release-qualified (no "TEST" in `brenta-cli --version`), the same
# build from the checkout is not.
#
# Root may write into any folder, so as root the program (and the simulator, whose
# pseudo-terminal it must open) runs as the user "nobody"; otherwise as the calling user.
#   scripts/package_test.sh            uses build/ (BRENTA_BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRENTA_BUILD_DIR:-build}

BRENTA_SKIP_SETUP=${BRENTA_SKIP_SETUP:-} scripts/package.sh
cmake --build "$build" --target vexsim >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=dist/norvik_${version}_$(dpkg --print-architecture).deb

scratch=$(mktemp -d)
sim=""
cleanup() {
  if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; fi
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
root=$scratch/root
run=$scratch/run          # HOME, the simulator's link and log, the screenshots
mkdir -p "$root" "$run/home" "$run/shots"
cp "$build/vexsim" "$run/vexsim"
dpkg-deb -x "$deb" "$root"
prog=$root/usr/lib/norvik

# Settings an administrator put beside the program: each user's first start begins with them.
link=$run/com7
printf '[General]\nCOMPort=COM7\nLanguage=German\n[Ports]\nCOM7=%s\n' "$link" > "$prog/brenta.ini"
chmod -R a-w "$prog"
before=$(cd "$prog" && find . -printf '%p %s %T@\n' | sort)

as_user=()
if [ "$(id -u)" = 0 ]; then
  chown -R nobody:nogroup "$run"
  as_user=(runuser -u nobody --)
fi
envs=(env HOME="$run/home" XDG_CONFIG_HOME="$run/home/cfg" LANG=C.UTF-8)

# runuser says "Session terminated" when the simulator is stopped; its messages go to a file.
"${as_user[@]}" "${envs[@]}" "$run/vexsim" --link "$link" --log "$run/vexsim.log" \
  >/dev/null 2>"$scratch/vexsim.err" &
sim=$!
for _ in $(seq 200); do [ -e "$link" ] && break; sleep 0.05; done
[ -e "$link" ] || { cat "$scratch/vexsim.err" >&2; echo "package_test.sh: the simulator did not start" >&2; exit 1; }

fail() { echo "package_test.sh: FAILED: $*" >&2; exit 1; }
set +e
"${as_user[@]}" "${envs[@]}" BRENTA_SCREENSHOT_DIR="$run/shots" timeout 120 \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$root/usr/bin/norvik"
rc=$?
set -e
[ "$rc" = 0 ] || fail "norvik ended with $rc"

ini=$run/home/cfg/norvik/brenta.ini
[ -f "$ini" ] || fail "no settings file $ini"
grep -qx 'COMPort=COM7' "$ini" || fail "$ini does not start from the file beside the program"
[ "$(stat -c %a "$run/home/cfg/norvik")" = 700 ] || fail "the settings folder is not private"
# It talked to the simulator and read the transmitter.
[ -s "$run/vexsim.log" ] || fail "the simulator saw no request"
[ -s "$run/shots/page1-start.png" ] || fail "the tour did not run"
after=$(cd "$prog" && find . -printf '%p %s %T@\n' | sort)
[ "$before" = "$after" ] || fail "the program folder changed"
# The icon at each size a desktop asks for, and both manual pages naming the folders.
icons=$root/usr/share/icons/hicolor
for size in 32 48 64 128 256; do
  [ "$(identify -format '%wx%h' "$icons/${size}x${size}/apps/norvik.png" 2>/dev/null)" = "${size}x${size}" ] ||
    fail "no ${size}x${size} icon"
done
[ -s "$icons/scalable/apps/norvik.svg" ] || fail "no scalable icon"
zcat "$root/usr/share/man/man1/norvik.1.gz" | grep -q 'norvik/service/' || fail "norvik(1) does not name the service folder"
if [ -e "$root/usr/bin/brenta-cli" ]; then
  zcat "$root/usr/share/man/man1/brenta-cli.1.gz" | grep -q '^\.SH EXIT STATUS' || fail "no manual page for brenta-cli"
fi
# Release qualification: the packaged programs carry their listing and show no "TEST"; the
# same build from the checkout, without one, stays "TEST".
[ -s "$prog/brenta.qok" ] || fail "no release-qualification file beside the program"
[ -e "$root/usr/bin/brenta-cli" ] || fail "the package does not carry brenta-cli"
if [ -e "$root/usr/bin/brenta-cli" ]; then
  packaged=$("${as_user[@]}" "${envs[@]}" "$root/usr/bin/brenta-cli" --version)
  [[ "$packaged" != *TEST* ]] || fail "the packaged brenta-cli says '$packaged'"
  checkout=$(env HOME="$run/home" XDG_CONFIG_HOME="$run/home/cfg" "$build/brenta-cli" --version)
  [[ "$checkout" == *TEST* ]] || fail "the checkout's brenta-cli says '$checkout' (no TEST)"
  echo "package_test.sh: packaged '$packaged', checkout '$checkout'"
fi
# The window program's title in the tour's first screenshot is not readable here; its
# listing is checked against the file it qualifies.
want=$(md5sum "$prog/brenta" | cut -d' ' -f1)
grep -q "=$want" "$prog/brenta.qok" || fail "brenta.qok does not list the shipped program's digest"
echo "package_test.sh: the unpacked package ran from a read-only folder; settings in $ini"
