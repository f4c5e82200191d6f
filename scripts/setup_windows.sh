#!/usr/bin/env bash
# Installs what the Windows build and its tests need on Debian 12: the MinGW-w64 cross
# compiler (posix thread model), Wine, dpkg-dev (apt-get source), GoogleTest's sources, zip,
# NSIS for the setup program; perl and make for the cross-built OpenSSL and libpq
# (build_pq_mingw.sh); PostgreSQL's server, openssl and python3 for the fleet test's own server
# (tests/fleet/pg_test_server.sh).
set -euo pipefail
. "$(dirname "$0")/apt_install.sh"
install_missing g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
                mingw-w64-tools wine wine64 dpkg-dev googletest zip unzip xvfb xauth nsis \
                perl make postgresql openssl python3
