#!/usr/bin/env bash
# A throwaway PostgreSQL server for the fleet tests, from Debian's postgresql package: two
# clusters in a temporary folder, run by an unprivileged user (the tests run as root, and the
# server refuses to run as root), listening on free TCP ports on 127.0.0.1 and on a socket
# folder, with TLS from a throwaway CA.
#   main    the server the tests use: a certificate for localhost/127.0.0.1 from the CA
#   spare   a copy whose certificate has expired; the fault tests also stop, start and stall it
#
#   pg_test_server.sh start ENV_FILE      creates and starts both; writes ENV_FILE (KEY=value
#                                          lines: folders, ports, certificate files)
#   pg_test_server.sh stop ENV_FILE       stops both and removes the folder
#   pg_test_server.sh stop-spare|start-spare ENV_FILE   (fault tests: a server that goes away)
#   pg_test_server.sh env ENV_FILE        prints ENV_FILE
#
# Roles (password roles authenticate with scram-sha-256, the certificate role with `cert`):
#   brenta_owner     owns the database brenta (password)
#   brenta_tech1/2   members of brenta_technician (password)
#   brenta_audit     member of brenta_auditor (password)
#   brenta_cert      member of brenta_technician, client certificate only
#   brenta_refused   exists, but pg_hba rejects it
# Their passwords are in the password file PGPASS (libpq's format); WRONG_PGPASS has wrong ones.
set -euo pipefail

cmd=${1:-}
ENV_FILE=${2:-}
[ -n "$cmd" ] && [ -n "$ENV_FILE" ] || { echo "usage: $0 start|stop|stop-spare|start-spare|env ENV_FILE" >&2; exit 2; }

PG_BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[ -x "$PG_BIN/initdb" ] || { echo "pg_test_server.sh: no PostgreSQL server (package postgresql)" >&2; exit 1; }

# as_server CMD...: runs CMD as the server's user (nobody when we are root).
as_server() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

# free_port: a TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

make_certificates() {
  local d=$1
  cd "$d"
  # The CA, and a second CA the client does not know.
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 30 \
    -subj "/CN=Brenta test CA" 2>/dev/null
  openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.crt -days 30 \
    -subj "/CN=Unknown test CA" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > server.ext
  openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
  openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt \
    -days 30 -extfile server.ext 2>/dev/null
  # An expired server certificate from the same CA: `openssl ca` takes explicit dates.
  mkdir -p ca-db
  : > ca-db/index.txt
  echo 1000 > ca-db/serial
  cat > ca.cnf <<EOF
[ ca ]
default_ca = test_ca
[ test_ca ]
database = $d/ca-db/index.txt
serial = $d/ca-db/serial
new_certs_dir = $d/ca-db
default_md = sha256
policy = any
copy_extensions = none
x509_extensions = server_ext
[ any ]
commonName = supplied
[ server_ext ]
subjectAltName = DNS:localhost,IP:127.0.0.1
EOF
  openssl req -newkey rsa:2048 -nodes -keyout expired.key -out expired.csr -subj "/CN=localhost" 2>/dev/null
  openssl ca -batch -config ca.cnf -cert ca.crt -keyfile ca.key -in expired.csr -out expired.crt \
    -startdate 20200101000000Z -enddate 20200102000000Z -notext 2>/dev/null
  # The client certificate of the certificate role (its common name is the role).
  openssl req -newkey rsa:2048 -nodes -keyout client.key -out client.csr -subj "/CN=brenta_cert" 2>/dev/null
  openssl x509 -req -in client.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out client.crt \
    -days 30 2>/dev/null
  chmod 600 ./*.key
  cd - >/dev/null
}

# configure DATA PORT SOCKETDIR CERT KEY: the cluster's settings and pg_hba.
configure() {
  local data=$1 port=$2 sock=$3 cert=$4 key=$5 certs=$6
  cat >> "$data/postgresql.conf" <<EOF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$sock'
ssl = on
ssl_cert_file = '$certs/$cert'
ssl_key_file = '$certs/$key'
ssl_ca_file = '$certs/ca.crt'
password_encryption = 'scram-sha-256'
shared_buffers = 32MB
max_connections = 40
fsync = off
synchronous_commit = off
full_page_writes = off
log_min_messages = warning
lc_messages = 'C'
EOF
  cat > "$data/pg_hba.conf" <<EOF
local   all  all                             trust
hostssl all  brenta_refused  127.0.0.1/32    reject
hostssl all  brenta_cert     127.0.0.1/32    cert
host    all  brenta_cert     127.0.0.1/32    reject
host    all  all             127.0.0.1/32    scram-sha-256
EOF
}

# abort_start: a start that failed half-way leaves no server running and no folder behind.
abort_start() {
  for c in main spare; do
    if [ -f "$START_DIR/$c/postmaster.pid" ]; then
      as_server "$PG_BIN/pg_ctl" -D "$START_DIR/$c" -m immediate -w stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf "$START_DIR"
}

start() {
  if [ -f "$ENV_FILE" ]; then stop || true; fi
  local dir
  dir=$(mktemp -d /tmp/brenta-fleet-pg.XXXXXX)
  START_DIR=$dir
  trap abort_start EXIT
  chmod 755 "$dir"
  mkdir -p "$dir/certs" "$dir/sock"
  make_certificates "$dir/certs"
  # The server reads its key; the client reads the rest as whoever runs the tests.
  if [ "$(id -u)" = 0 ]; then chown nobody "$dir/sock" "$dir/certs/server.key" "$dir/certs/expired.key"; fi
  chmod 644 "$dir/certs/"*.crt
  if [ "$(id -u)" = 0 ]; then chown nobody "$dir"; fi
  as_server "$PG_BIN/initdb" -D "$dir/main" -U postgres -A trust -E UTF8 --locale=C.UTF-8 -N >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  as_server cp -a "$dir/main" "$dir/spare"
  local port spare_port
  port=$(free_port)
  spare_port=$(free_port)
  while [ "$spare_port" = "$port" ]; do spare_port=$(free_port); done
  configure "$dir/main" "$port" "$dir/sock" server.crt server.key "$dir/certs"
  configure "$dir/spare" "$spare_port" "$dir/sock" expired.crt expired.key "$dir/certs"
  for c in main spare; do
    as_server "$PG_BIN/pg_ctl" -D "$dir/$c" -l "$dir/$c.log" -w -t 60 start >/dev/null \
      || { cat "$dir/$c.log" >&2; exit 1; }
  done
  local pw_owner=owner-pw-$RANDOM$RANDOM pw_tech=tech-pw-$RANDOM$RANDOM pw_audit=audit-pw-$RANDOM$RANDOM
  for p in "$port" "$spare_port"; do
    "$PG_BIN/psql" -q -X -v ON_ERROR_STOP=1 -h "$dir/sock" -p "$p" -U postgres -d postgres >/dev/null <<EOF
CREATE ROLE brenta_owner LOGIN PASSWORD '$pw_owner';
CREATE ROLE brenta_technician NOLOGIN;
CREATE ROLE brenta_auditor NOLOGIN;
CREATE ROLE brenta_tech1 LOGIN PASSWORD '$pw_tech' IN ROLE brenta_technician;
CREATE ROLE brenta_tech2 LOGIN PASSWORD '$pw_tech' IN ROLE brenta_technician;
CREATE ROLE brenta_audit LOGIN PASSWORD '$pw_audit' IN ROLE brenta_auditor;
CREATE ROLE brenta_cert LOGIN IN ROLE brenta_technician;
CREATE ROLE brenta_refused LOGIN PASSWORD '$pw_tech';
CREATE DATABASE brenta OWNER brenta_owner;
EOF
  done
  # libpq's password file: host:port:database:user:password.
  {
    for p in "$port" "$spare_port"; do
      echo "127.0.0.1:$p:*:brenta_owner:$pw_owner"
      echo "localhost:$p:*:brenta_owner:$pw_owner"
      for u in brenta_tech1 brenta_tech2 brenta_refused; do
        echo "127.0.0.1:$p:*:$u:$pw_tech"
        echo "localhost:$p:*:$u:$pw_tech"
      done
      echo "127.0.0.1:$p:*:brenta_audit:$pw_audit"
      echo "localhost:$p:*:brenta_audit:$pw_audit"
    done
  } > "$dir/pgpass"
  sed -E 's/:[^:]*$/:not-the-password/' "$dir/pgpass" > "$dir/wrong-pgpass"
  chmod 600 "$dir/pgpass" "$dir/wrong-pgpass"
  mkdir -p "$(dirname "$ENV_FILE")"
  cat > "$ENV_FILE" <<EOF
DIR=$dir
PG_BIN=$PG_BIN
SOCKET_DIR=$dir/sock
PORT=$port
SPARE_PORT=$spare_port
CA=$dir/certs/ca.crt
OTHER_CA=$dir/certs/other-ca.crt
CLIENT_CERT=$dir/certs/client.crt
CLIENT_KEY=$dir/certs/client.key
PGPASS=$dir/pgpass
WRONG_PGPASS=$dir/wrong-pgpass
EOF
  trap - EXIT
  echo "PostgreSQL test server on 127.0.0.1:$port (spare $spare_port), folder $dir"
}

read_env() {
  [ -f "$ENV_FILE" ] || { echo "pg_test_server.sh: $ENV_FILE missing (server not started)" >&2; exit 1; }
  DIR=$(sed -n 's/^DIR=//p' "$ENV_FILE")
  case "$DIR" in /tmp/brenta-fleet-pg.*) ;; *) echo "pg_test_server.sh: unexpected folder '$DIR'" >&2; exit 1 ;; esac
}

stop() {
  read_env
  for c in main spare; do
    if [ -f "$DIR/$c/postmaster.pid" ]; then
      as_server "$PG_BIN/pg_ctl" -D "$DIR/$c" -m immediate -w stop >/dev/null 2>&1 || true
    fi
  done
  rm -rf "$DIR" "$ENV_FILE"
}

case "$cmd" in
  start) start ;;
  stop) stop ;;
  stop-spare)
    # As an administrator stops it: sessions are ended, committed work stays.
    read_env
    as_server "$PG_BIN/pg_ctl" -D "$DIR/spare" -m fast -w stop >/dev/null ;;
  start-spare)
    read_env
    as_server "$PG_BIN/pg_ctl" -D "$DIR/spare" -l "$DIR/spare.log" -w -t 60 start >/dev/null ;;
  env) cat "$ENV_FILE" ;;
  *) echo "usage: $0 start|stop|stop-spare|start-spare|env ENV_FILE" >&2; exit 2 ;;
esac
