#!/usr/bin/env bash
# The fleet commands of the Windows brenta-cli under Wine against a real PostgreSQL server
# (tests/fleet/pg_test_server.sh, on this Linux machine): TCP to localhost, sslmode=verify-full,
# sslrootcert a Z:\ path to the server's throwaway CA, the passwords in libpq's password file
# at its Windows place (%APPDATA%\postgresql\pgpass.conf), none in the settings. A laptop
# calibrates the simulated transmitter (behind COM9), then `fleet init`, `sync` (every journal
# line on the server once, the report too), a repeated `sync` (nothing new), `due` and
# `history --fleet`, a `sync` that logs in with a client certificate, and the faults: unknown CA, expired certificate, server stopped (exit 3,
# the cause named, the local journal untouched).
#   tests/windows/fleet_wine_test.sh BRENTA_CLI_EXE VEXSIM WORK_DIR
#   WINEPREFIX   the test run's own prefix (scripts/test_windows.sh)
# Prints "fleet_wine_test.sh: <passed> passed, <failed> failed" as its last line; exit 0 when
# nothing failed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
exe=$(readlink -f "${1:?usage: fleet_wine_test.sh BRENTA_CLI_EXE VEXSIM WORK_DIR}")
vexsim=$(readlink -f "${2:?}")
work=${3:?}
: "${WINEPREFIX:?set WINEPREFIX to the prefix of the test run}"
wine_run="$root/scripts/wine_run.sh"
server="$root/tests/fleet/pg_test_server.sh"

rm -rf "$work"
mkdir -p "$work/laptop"
work=$(cd "$work" && pwd)
env_file="$work/pg.env"
passed=0 failed=0
check() { # name, command...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "fleet_wine_test.sh: ok   $name"
  else failed=$((failed + 1)); echo "fleet_wine_test.sh: FAIL $name" >&2; fi
}
finish() {
  echo "fleet_wine_test.sh: ${passed} passed, ${failed} failed"
  [ "$failed" = 0 ]
}

sim=""
pgpass_file=""
cleanup() {
  [ -n "$sim" ] && { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }
  [ -n "$pgpass_file" ] && rm -f "$pgpass_file"
  [ -f "$env_file" ] && bash "$server" stop "$env_file" >/dev/null 2>&1 || true
}
trap cleanup EXIT

if ! bash "$server" start "$env_file" > "$work/server.log" 2>&1; then
  cat "$work/server.log" >&2
  check "test server started" false
  finish
  exit 1
fi
value() { sed -n "s/^$1=//p" "$env_file"; }
PG_BIN=$(value PG_BIN) SOCKET_DIR=$(value SOCKET_DIR) PORT=$(value PORT) SPARE_PORT=$(value SPARE_PORT)
CA=$(value CA) OTHER_CA=$(value OTHER_CA) PGPASS=$(value PGPASS)
CLIENT_CERT=$(value CLIENT_CERT) CLIENT_KEY=$(value CLIENT_KEY)
# The server's superuser, through its socket folder: the test's own look at the tables.
sql() { "$PG_BIN/psql" -X -A -t -q -h "$SOCKET_DIR" -p "$PORT" -U postgres -d brenta -c "$1"; }

# libpq's password file where libpq on Windows looks for it.
appdata=$("$wine_run" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r\n')
appdata_unix=$(WINEDEBUG=-all winepath -u "$appdata" 2>/dev/null)
mkdir -p "$appdata_unix/postgresql"
pgpass_file="$appdata_unix/postgresql/pgpass.conf"
cp "$PGPASS" "$pgpass_file"

win_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
# write_ini FILE ROLE PORT CA_FILE [URI_PARAMETERS]: a laptop's settings (CR LF, as Notepad
# writes them).
write_ini() {
  printf '[General]\r\nCOMPort=COM9\r\n[Service]\r\nTechnician=Wine\r\nCalibrationIntervalMonths=12\r\n[Fleet]\r\nDatabase=postgresql://%s@localhost:%s/brenta?sslmode=verify-full&sslrootcert=%s%s\r\n' \
    "$2" "$3" "$(win_path "$4")" "${5:-}" > "$1"
}
laptop="$work/laptop"
write_ini "$laptop/brenta.ini" brenta_tech1 "$PORT" "$CA"
write_ini "$laptop/owner.ini" brenta_owner "$PORT" "$CA"
# cli NAME ARGS...: brenta-cli.exe from the laptop's folder (plain relative names for Wine), in
# English (the language of the environment), its output in NAME.out/.err, its exit status in
# NAME.rc.
cli() {
  local name=$1; shift
  set +e
  (cd "$laptop" && LC_ALL=en_US.UTF-8 "$wine_run" "$exe" "$@") > "$work/$name.out" 2> "$work/$name.err"
  echo $? > "$work/$name.rc"
  set -e
}
rc_is() { [ "$(cat "$work/$1.rc")" = "$2" ] || { echo "$1: exit $(cat "$work/$1.rc"), wanted $2" >&2; cat "$work/$1.err" >&2; return 1; }; }
says() { grep -q -- "$2" "$work/$1.out" "$work/$1.err" || { echo "$1: no '$2' in:" >&2; cat "$work/$1.out" "$work/$1.err" >&2; return 1; }; }

init_twice() {
  cli init1 fleet init --ini owner.ini && cli init2 fleet init --ini owner.ini
  rc_is init1 0 && rc_is init2 0 && [ "$(sql 'SELECT max(version) FROM schema_version')" = 1 ]
}
check "fleet init as the owner, twice" init_twice

# The laptop's journal: a calibration of the simulated transmitter, with its report.
calibrate() {
  rm -f "$WINEPREFIX/dosdevices/com9"
  "$vexsim" --link "$WINEPREFIX/dosdevices/com9" --co2 1040 >/dev/null 2>&1 &
  sim=$!
  for _ in $(seq 200); do [ -L "$WINEPREFIX/dosdevices/com9" ] && break; sleep 0.05; done
  cli calibrate calibrate --reference 1000 --yes --ini brenta.ini
  kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; sim=""
  rc_is calibrate 0 && ls "$laptop"/service/reports/*.html >/dev/null
}
check "calibration into the local journal" calibrate
journal="$laptop/service/service-log.csv"
# The record ids of the local journal, sorted.
local_ids() {
  python3 -c 'import csv,sys; r=list(csv.DictReader(open(sys.argv[1], newline="")));
print("\n".join(sorted(x["record_id"] for x in r)))' "$journal"
}
server_ids() { sql 'SELECT record_id FROM service_record ORDER BY record_id::text'; }

sync_uploads() {
  cli sync1 sync --ini brenta.ini
  rc_is sync1 0 && says sync1 '2 records sent' &&
    [ "$(server_ids)" = "$(local_ids)" ] &&
    [ "$(sql 'SELECT count(*) FROM calibration_report')" = 1 ] &&
    [ "$(sql "SELECT count(*) FROM service_record WHERE technician = 'Wine' AND serial_number = 'SN123456'")" = 2 ]
}
check "sync uploads every journal line once, with the report" sync_uploads
sync_again() {
  cli sync2 sync --ini brenta.ini
  rc_is sync2 0 && says sync2 '0 records sent' && [ "$(server_ids)" = "$(local_ids)" ] &&
    [ "$(sql 'SELECT count(*) FROM calibration_report')" = 1 ]
}
check "a repeated sync sends nothing new" sync_again
due_lists() {
  cli due due --within 400 --ini brenta.ini
  rc_is due 0 && grep -P -q '^SN123456\t\d{4}-\d\d-\d\d\t\d+\t.*\tWine\t' "$work/due.out" ||
    { cat "$work/due.out" >&2; return 1; }
}
check "due lists the transmitter from the server" due_lists
history_lists() {
  cli history history --fleet --serial SN123456 --ini brenta.ini
  rc_is history 0 && [ "$(grep -c '^[0-9].*SN123456.*Wine' "$work/history.out")" = 2 ] ||
    { cat "$work/history.out" >&2; return 1; }
}
check "history --fleet shows both lines" history_lists
# The other way to log in: a client certificate (Z:\ paths), no password anywhere.
write_ini "$laptop/cert.ini" brenta_cert "$PORT" "$CA" \
  "&sslcert=$(win_path "$CLIENT_CERT")&sslkey=$(win_path "$CLIENT_KEY")"
sync_by_certificate() {
  cli sync-cert sync --ini cert.ini
  rc_is sync-cert 0 && says sync-cert '0 records sent' && [ "$(server_ids)" = "$(local_ids)" ]
}
check "sync with a client certificate" sync_by_certificate

# The faults: exit 3, the cause named, the local journal as it was.
write_ini "$laptop/unknown-ca.ini" brenta_tech1 "$PORT" "$OTHER_CA"
write_ini "$laptop/expired.ini" brenta_tech1 "$SPARE_PORT" "$CA"
before=$(sha256sum "$journal")
fault() { # name, settings file, expected text
  cli "$1" sync --ini "$2"
  rc_is "$1" 3 && says "$1" "$3" && [ "$(sha256sum "$journal")" = "$before" ]
}
check "sync: unknown CA" fault unknown-ca unknown-ca.ini 'unknown certificate authority'
check "sync: expired certificate" fault expired expired.ini 'certificate has expired'
bash "$server" stop-spare "$env_file"
check "sync: server stopped" fault stopped expired.ini 'Server not reachable'
check "nothing more on the server after the faults" test "$(server_ids)" = "$(local_ids)"
finish
