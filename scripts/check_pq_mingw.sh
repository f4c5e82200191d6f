#!/usr/bin/env bash
# Checks that the cross-built libpq and OpenSSL of build_pq_mingw.sh link into a static Windows
# program the way the fleet store links them: a C++ program with threads (so winpthreads is in,
# as in brenta-cli), libpq_static.a, PostgreSQL's port and common code, OpenSSL and Windows'
# libraries. Builds a tiny program in a temporary folder; does not run it.
#   check_pq_mingw.sh PREFIX
set -euo pipefail
PREFIX=${1:?usage: check_pq_mingw.sh PREFIX}
HOST=x86_64-w64-mingw32
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/pq_link.cpp" <<'CPP'
#include <cstdio>
#include <mutex>
#include <thread>

#include <libpq-fe.h>
#include <openssl/ssl.h>

int main()
{
    // A connection attempt that goes nowhere, on a thread of its own: pulls in libpq's
    // connection and TLS code beside the C++ runtime's threads.
    std::mutex m;
    int status = -1;
    std::thread t([&] {
        PGconn* c = PQconnectdb("host=127.0.0.1 port=1 sslmode=require connect_timeout=1");
        std::lock_guard<std::mutex> lock(m);
        status = static_cast<int>(PQstatus(c));
        PQfinish(c);
    });
    t.join();
    std::printf("libpq %d, %s, thread-safe %d, status %d\n", PQlibVersion(),
                OpenSSL_version(OPENSSL_VERSION), PQisthreadsafe(), status);
    return 0;
}
CPP
${HOST}-g++-posix -O2 -static -I"$PREFIX/include" "$tmp/pq_link.cpp" -o "$tmp/pq_link.exe" \
  "$PREFIX/lib/libpq_static.a" "$PREFIX/lib/libpgcommon_shlib.a" "$PREFIX/lib/libpgport_shlib.a" \
  "$PREFIX/lib/libssl.a" "$PREFIX/lib/libcrypto.a" -lws2_32 -lsecur32 -lcrypt32 -lwldap32 -luser32 -ladvapi32
echo "linked: $(file -b "$tmp/pq_link.exe" | cut -c1-60), $(stat -c %s "$tmp/pq_link.exe") bytes"
