#!/usr/bin/env bash
# Builds OpenSSL and PostgreSQL's client library (libpq) for Windows with the MinGW-w64 cross
# compiler, both from Debian's source packages, into a cache folder outside the checkout (the
# same pattern as build_wx_mingw.sh: the folder name carries a hash of this script, so a changed
# recipe builds afresh and an unchanged one is reused). Installs the static libraries
# (libpq_static.a, libpgcommon_shlib.a, libpgport_shlib.a, libssl.a, libcrypto.a) and the
# headers (also libpq.dll with its import library libpq.a, unused), and the two license texts
# in share/licenses; prints the prefix on its last line of output.
#   BRENTA_CACHE   parent folder of the cache (default /var/cache/brenta)
#   JOBS           parallel compile jobs (default 2: the build machine is shared)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=${BRENTA_CACHE:-/var/cache/brenta}
JOBS=${JOBS:-2}
HOST=x86_64-w64-mingw32
CC_X=${HOST}-gcc-posix
RECIPE_HASH=$(sha256sum "$HERE/build_pq_mingw.sh" | cut -c1-12)
PREFIX="$CACHE/mingw-pq-$RECIPE_HASH"
STAMP="$PREFIX/.complete"

if [ -f "$STAMP" ]; then
  echo "$PREFIX"
  exit 0
fi
for tool in "$CC_X" ${HOST}-g++-posix ${HOST}-ar ${HOST}-ranlib ${HOST}-nm ${HOST}-objcopy ${HOST}-windres dpkg-source perl make; do
  command -v "$tool" >/dev/null || { echo "build_pq_mingw.sh: $tool missing (run scripts/setup_windows.sh)" >&2; exit 1; }
done

WORK="$CACHE/work-pq-$RECIPE_HASH"
mkdir -p "$CACHE"
# Two runs at once (CI and a developer) wait for each other instead of building twice.
exec 9>"$CACHE/.lock-pq-$RECIPE_HASH"
flock 9
if [ -f "$STAMP" ]; then echo "$PREFIX"; exit 0; fi
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK" "$PREFIX"

# --- Debian's sources, fetched with a private apt state so that the machine's own apt
# configuration and lists stay untouched: the machine's Debian sources with deb-src added.
APT="$WORK/apt"
mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial" "$APT/etc/sources.list.d" "$APT/etc/preferences.d"
: > "$APT/status"
src_conf=/etc/apt/sources.list.d/debian.sources
if [ -f "$src_conf" ]; then
  sed -E 's/^Types:.*/Types: deb-src/' "$src_conf" > "$APT/etc/sources.list.d/debian-src.sources"
else
  grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
    | sed -E 's/^deb /deb-src /' > "$APT/etc/sources.list.d/debian-src.list"
fi
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$APT/etc/sources.list.d"
          -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$APT/etc/preferences.d"
          -o "Dir::State::Lists=$APT/lists" -o "Dir::State::status=$APT/status"
          -o "Dir::Cache=$APT/cache" -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" -qq update
# The PostgreSQL source package is named after its major version (postgresql-15 on Debian 12).
PG_SRC_PKG=$(apt-cache "${apt_opts[@]}" showsrc libpq-dev 2>/dev/null | sed -n 's/^Package: //p' | head -n1)
[ -n "$PG_SRC_PKG" ] || { echo "build_pq_mingw.sh: no source package for libpq-dev" >&2; exit 1; }
# fetch_source PACKAGE: the newest version whose files the mirror serves (a mirror may list a
# security update whose files it does not carry).
fetch_source() {
  local v
  for v in $(apt-cache "${apt_opts[@]}" showsrc "$1" | sed -n 's/^Version: //p' | sort -Vr -u); do
    (cd "$WORK" && apt-get "${apt_opts[@]}" -qq source --download-only "$1=$v" >/dev/null 2>&1) && return 0
    echo "build_pq_mingw.sh: $1 $v not available, trying an older version" >&2
  done
  echo "build_pq_mingw.sh: no version of the source package $1 could be fetched" >&2
  return 1
}
fetch_source openssl
fetch_source "$PG_SRC_PKG"
(cd "$WORK" && dpkg-source -x --skip-patches openssl_*.dsc openssl-src >/dev/null)
(cd "$WORK" && dpkg-source -x --skip-patches "${PG_SRC_PKG}"_*.dsc pg-src >/dev/null)
# Debian's patches adapt both packages to its own layout (paths, multiarch); the Windows
# build needs none of them.

# --- OpenSSL: static libraries only (the program links everything statically), no engines
# or tests (the client needs TLS only).
cd "$WORK/openssl-src"
./Configure mingw64 --cross-compile-prefix=${HOST}- --prefix="$PREFIX" --libdir=lib \
  no-shared no-tests no-engine no-module CC=gcc-posix >"$WORK/openssl-configure.log" 2>&1 \
  || { tail -n 40 "$WORK/openssl-configure.log" >&2; exit 1; }
make -j"$JOBS" build_libs >"$WORK/openssl-make.log" 2>&1 || { tail -n 60 "$WORK/openssl-make.log" >&2; exit 1; }
make install_dev >"$WORK/openssl-install.log" 2>&1 \
  || { tail -n 40 "$WORK/openssl-install.log" >&2; exit 1; }

# --- libpq only: the ports and common code it needs, then the library itself. No readline,
# zlib or ICU (the client needs none of them); TLS through the OpenSSL above, whose static
# libraries need Windows' own (LIBS) for configure's link tests.
cd "$WORK/pg-src"
./configure --host=$HOST --build=x86_64-linux-gnu --prefix="$PREFIX" CC="$CC_X" CFLAGS="-O2" \
  --with-ssl=openssl --without-readline --without-zlib --without-icu --without-lz4 \
  --without-zstd --without-gssapi --without-ldap \
  --with-includes="$PREFIX/include" --with-libraries="$PREFIX/lib" \
  LIBS="-lws2_32 -lcrypt32 -luser32 -ladvapi32" >"$WORK/pg-configure.log" 2>&1 \
  || { tail -n 40 "$WORK/pg-configure.log" >&2; exit 1; }
{
  make -C src/include -j"$JOBS" &&
  make -C src/port -j"$JOBS" &&
  make -C src/common -j"$JOBS" &&
  make -C src/interfaces/libpq -j"$JOBS" &&
  make -C src/include install &&
  make -C src/interfaces/libpq install
} >"$WORK/pg-make.log" 2>&1 || { tail -n 60 "$WORK/pg-make.log" >&2; exit 1; }
# libpq.a is the import library of libpq.dll. The program links libpq statically, like the
# toolkit (no DLL to ship): an archive of the library's own objects without its version
# resource (win32ver.o), and the port and common code they call into. On Windows libpq
# brings its own small pthread emulation (pthread-win32.o, with types of its own), whose
# names clash with winpthreads, which the C++ runtime of the program links: those symbols
# are renamed to pq_pthread_* in all of libpq's objects, so libpq keeps using its own.
objs=$(ls src/interfaces/libpq/*.o | grep -v '/win32ver\.o$')
mkdir -p "$WORK/pq-objs"
cp $objs "$WORK/pq-objs/"
renames=()
for sym in $(${HOST}-nm -g --defined-only src/interfaces/libpq/pthread-win32.o | awk '$3 ~ /^pthread_/ {print $3}'); do
  renames+=(--redefine-sym "$sym=pq_$sym")
done
[ ${#renames[@]} -gt 0 ] || { echo "build_pq_mingw.sh: no pthread symbols in libpq's pthread-win32.o" >&2; exit 1; }
for o in "$WORK"/pq-objs/*.o; do ${HOST}-objcopy "${renames[@]}" "$o"; done
${HOST}-ar rcs "$PREFIX/lib/libpq_static.a" "$WORK"/pq-objs/*.o
cp src/port/libpgport_shlib.a src/common/libpgcommon_shlib.a "$PREFIX/lib/"
# Their license texts, shipped with the Windows program (scripts/package_windows.sh).
mkdir -p "$PREFIX/share/licenses"
cp "$WORK/openssl-src/LICENSE.txt" "$PREFIX/share/licenses/OpenSSL-LICENSE.txt"
cp "$WORK/pg-src/COPYRIGHT" "$PREFIX/share/licenses/PostgreSQL-COPYRIGHT.txt"
# The link check: a tiny program linked as the fleet store links these libraries.
"$HERE/check_pq_mingw.sh" "$PREFIX" >&2

cd /
rm -rf "$WORK"
touch "$STAMP"
echo "$PREFIX"
