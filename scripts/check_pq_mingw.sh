#!/usr/bin/env bash
# Checks that the cross-built libpq and OpenSSL of build_pq_mingw.sh link into a static Windows
# program the way the fleet store links them (libpq.a, PostgreSQL's port and common code,
# OpenSSL, Windows' libraries). Builds a tiny program in a temporary folder; does not run it.
#   check_pq_mingw.sh PREFIX
set -euo pipefail
PREFIX=${1:?usage: check_pq_mingw.sh PREFIX}
HOST=x86_64-w64-mingw32
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/pq_link.c" <<'C'
#include <stdio.h>
#include <libpq-fe.h>
#include <openssl/ssl.h>

int main(void)
{
    /* A connection attempt that goes nowhere: pulls in libpq's connection and TLS code. */
    PGconn* c = PQconnectdb("host=127.0.0.1 port=1 sslmode=require connect_timeout=1");
    printf("libpq %d, %s, thread-safe %d, status %d\n", PQlibVersion(),
           OpenSSL_version(OPENSSL_VERSION), PQisthreadsafe(), (int)PQstatus(c));
    PQfinish(c);
    return 0;
}
C
${HOST}-gcc-posix -O2 -static -I"$PREFIX/include" "$tmp/pq_link.c" -o "$tmp/pq_link.exe" \
  "$PREFIX/lib/libpq_static.a" "$PREFIX/lib/libpgcommon_shlib.a" "$PREFIX/lib/libpgport_shlib.a" \
  "$PREFIX/lib/libssl.a" "$PREFIX/lib/libcrypto.a" -lws2_32 -lsecur32 -lcrypt32 -lwldap32 -luser32 -ladvapi32
echo "linked: $(file -b "$tmp/pq_link.exe" | cut -c1-60), $(stat -c %s "$tmp/pq_link.exe") bytes"
