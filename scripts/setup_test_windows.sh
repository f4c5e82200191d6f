#!/usr/bin/env bash
# The setup program under Wine as a Windows user meets it, run by scripts/test_windows.sh:
# a silent install into a fresh prefix (the files, the Start menu and the "Apps & features"
# entry present), then the install folder made read-only for the user, as "Program Files" is
# for a standard user; the window program and brenta-cli.exe started from there against the
# simulator keep their settings, service record and reports under %APPDATA%\Norvik, starting
# from the administrator's brenta.ini beside the programs; a silent uninstall removes the
# programs and leaves that folder whole.
#
# Wine refuses a prefix that the running account does not own, and root may write anywhere:
# so everything under Wine runs as a throwaway system account (made here, removed at the end;
# an existing one of that name is reused and kept) with a prefix of its own.
#   scripts/setup_test_windows.sh <setup.exe> <vexsim> <workdir>   (as root; DISPLAY set)
# Prints "setup_test_windows.sh: passed" or what failed; exit status 0 when all passed.
set -euo pipefail
setup=$(readlink -f "$1") vexsim=$(readlink -f "$2") work=$3
account=brenta-wine
say() { echo "setup_test_windows.sh: $*"; }
fail() { say "FAILED: $*" >&2; failed=1; }
failed=0

if [ "$(id -u)" != 0 ]; then
  say "needs root to make the test account (skipped)"
  exit 77
fi
[ -n "${DISPLAY:-}" ] || { say "needs a display (DISPLAY)"; exit 2; }

made_account=0
if ! id "$account" >/dev/null 2>&1; then
  useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$account"
  made_account=1
fi
# A fresh home and prefix in /tmp, which the account can reach whatever the checkout's folders
# allow.
home=$(mktemp -d /tmp/brenta-wine.XXXXXX)
chmod 755 "$home"
chown "$account:" "$home"
rm -rf "$work"
mkdir -p "$work"
work=$(readlink -f "$work")
# What the account writes (the simulator's logs) goes to its own folder first.
logs="$home/logs"
mkdir -p "$logs"
chown "$account:" "$logs"

prefix="$home/prefix"
appdata="$prefix/drive_c/users/$account/AppData/Roaming/Norvik"
instdir="$prefix/drive_c/Program Files/Norvik"
startmenu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Norvik"
uninst_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Norvik'

# The account reaches this run's X server with a copy of its cookie.
touch "$home/.Xauthority"
chown "$account:" "$home/.Xauthority"
chmod 600 "$home/.Xauthority"
if [ -n "${XAUTHORITY:-}" ] && [ -f "$XAUTHORITY" ]; then
  xauth -f "$XAUTHORITY" nlist "$DISPLAY" |
    setpriv --reuid "$account" --regid "$account" --clear-groups xauth -f "$home/.Xauthority" nmerge - ||
    true
fi

# setpriv runs the command itself as the account (no session process in between), so a
# program started in the background as a simple command is the process that $! names.
as_account=(setpriv --reuid "$account" --regid "$account" --clear-groups env -i HOME="$home"
  USER="$account" LOGNAME="$account" PATH=/usr/local/bin:/usr/bin:/bin DISPLAY="$DISPLAY"
  XAUTHORITY="$home/.Xauthority" WINEPREFIX="$prefix" WINEDEBUG=-all
  WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8)
as_user() { "${as_account[@]}" "$@"; }
# Windows console output ends its lines with CR LF.
as_user_wine() { as_user wine "$@" | tr -d '\r'; }

# Listings that survive a missing folder (which the checks then report).
listing() { if [ -d "$1" ]; then (cd "$1" && find . -printf '%p %s %T@\n' | sort); fi; }
hashes() { if [ -d "$1" ]; then (cd "$1" && find . -type f -exec sha256sum {} + | sort); fi; }

sim=
stop_sim() { if [ -n "$sim" ]; then kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; sim=; fi; }
cleanup() {
  stop_sim
  as_user wineserver -k 2>/dev/null || true
  as_user wineserver -w 2>/dev/null || true
  cp -r "$logs/." "$work/" 2>/dev/null || true
  rm -rf "$home"
  if [ "$made_account" = 1 ]; then userdel "$account" 2>/dev/null || true; fi
}
trap cleanup EXIT

# The simulator, as the account: the pseudo-terminal it opens must be the account's to use.
cp "$vexsim" "$home/vexsim"
chmod 755 "$home/vexsim"
start_sim() { # the COM name's link in the prefix, the simulator's log
  rm -f "$1"
  "${as_account[@]}" "$home/vexsim" --link "$1" --co2 1040 --log "$2" >>"$logs/vexsim.out" 2>&1 &
  sim=$!
  for _ in $(seq 200); do [ -L "$1" ] && return 0; sleep 0.05; done
  fail "the simulator did not start"
  return 1
}

# 1. A fresh prefix and the silent install (the prefix's user is an administrator under Wine:
#    per machine, into Program Files).
cp "$setup" "$home/setup.exe"
chown "$account:" "$home/setup.exe"
as_user wineboot -i >/dev/null 2>&1
as_user wineserver -w
as_user wine "$home/setup.exe" /S >/dev/null 2>&1 || fail "the silent install ended with an error"
as_user wineserver -w
for f in brenta.exe brenta-cli.exe uninstall.exe lang/de/brenta.mo lang/en/brenta.mo \
         licenses/OpenSSL-LICENSE.txt licenses/PostgreSQL-COPYRIGHT.txt; do
  [ -f "$instdir/$f" ] || fail "not installed: $f"
done
for f in Norvik.lnk; do
  [ -f "$startmenu/$f" ] || fail "no Start menu entry $f"
done
[ "$(find "$startmenu" -name '*.lnk' 2>/dev/null | wc -l)" = 2 ] || fail "not two Start menu entries"
as_user_wine reg query "$uninst_key" > "$work/uninstall-key.txt" 2>&1 || true
for v in DisplayName DisplayVersion Publisher UninstallString QuietUninstallString InstallLocation; do
  grep -q "^ *$v " "$work/uninstall-key.txt" || fail "the uninstall entry has no $v"
done
grep -q 'Publisher .*Halvor Elektronik' "$work/uninstall-key.txt" || fail "wrong publisher"

# 2. The install folder as "Program Files" is for a standard user: the administrator's, with
#    the administrator's settings file beside the programs.
printf '[General]\r\nCOMPort=COM7\r\nLanguage=German\r\n' > "$instdir/brenta.ini"
chown -R root:root "$instdir"
chmod -R u+rwX,go+rX,go-w "$instdir"
if as_user test -w "$instdir"; then fail "the install folder is still writable for $account"; fi
listing "$instdir" > "$work/instdir-before.txt"

# 3. The window program from the install folder: it starts from a copy of the administrator's
#    file in %APPDATA%\Norvik, reads COM7 from it and connects.
start_sim "$prefix/dosdevices/com7" "$logs/vexsim-window.log" || true
"${as_account[@]}" bash -c 'cd "$1" && exec wine brenta.exe' _ "$instdir" >/dev/null 2>&1 &
window=$!
for _ in $(seq 600); do grep -q ' request 5A:' "$logs/vexsim-window.log" 2>/dev/null && break; sleep 0.05; done
grep -q ' request 5A:' "$logs/vexsim-window.log" 2>/dev/null || fail "the window program did not connect"
sleep 1
kill -0 "$window" 2>/dev/null || fail "the window program ended after connecting"
as_user wineserver -k 2>/dev/null || true
wait "$window" 2>/dev/null || true
stop_sim
grep -q 'COMPort=COM7' "$appdata/brenta.ini" 2>/dev/null ||
  fail "no settings file started from the administrator's in %APPDATA%\\Norvik"

# 4. brenta-cli.exe from the install folder with its default settings: the same file; its
#    calibration's service record and report go beside it.
start_sim "$prefix/dosdevices/com7" "$logs/vexsim-cli.log" || true
as_user bash -c 'cd "$1" && wine brenta-cli.exe info' _ "$instdir" 2>"$work/cli.err" | tr -d '\r' \
  > "$work/cli-info.txt" || fail "brenta-cli.exe info failed (see $work/cli.err)"
grep -q 'SN123456' "$work/cli-info.txt" || fail "brenta-cli.exe info did not show the transmitter"
as_user bash -c 'cd "$1" && wine brenta-cli.exe calibrate --reference 1000 --yes' _ "$instdir" \
  2>>"$work/cli.err" | tr -d '\r' > "$work/cli-calibrate.txt" || fail "brenta-cli.exe calibrate failed"
stop_sim
as_user wineserver -w
[ -s "$appdata/service/service-log.csv" ] || fail "no service record in %APPDATA%\\Norvik\\service"
ls "$appdata"/service/reports/*.html >/dev/null 2>&1 || fail "no calibration report in %APPDATA%\\Norvik"
listing "$instdir" > "$work/instdir-after.txt"
diff -u "$work/instdir-before.txt" "$work/instdir-after.txt" >&2 || fail "the install folder changed"

# 5. The silent uninstall, by the account that installed (the folder its own again): the
#    programs, the Start menu and the entry go; %APPDATA%\Norvik stays whole, and so does the
#    administrator's settings file.
hashes "$appdata" > "$work/appdata-before.txt"
chown -R "$account:" "$instdir"
as_user wine "C:\\Program Files\\Norvik\\uninstall.exe" /S >/dev/null 2>&1 ||
  fail "the silent uninstall ended with an error"
as_user wineserver -w
for f in brenta.exe brenta-cli.exe uninstall.exe lang licenses; do
  [ ! -e "$instdir/$f" ] || fail "left after uninstalling: $f"
done
[ ! -e "$startmenu" ] || fail "the Start menu folder is left"
if as_user_wine reg query "$uninst_key" >/dev/null 2>&1; then fail "the uninstall entry is left"; fi
[ -f "$instdir/brenta.ini" ] || fail "the uninstaller removed the administrator's brenta.ini"
hashes "$appdata" > "$work/appdata-after.txt"
diff -u "$work/appdata-before.txt" "$work/appdata-after.txt" >&2 || fail "%APPDATA%\\Norvik changed"
[ -s "$work/appdata-after.txt" ] || fail "%APPDATA%\\Norvik is empty"

if [ "$failed" = 0 ]; then say passed; else say "failed (files in $work)"; fi
[ "$failed" = 0 ]
