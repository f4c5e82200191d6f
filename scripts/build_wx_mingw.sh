#!/usr/bin/env bash
# Builds the static MSW port of wxWidgets 3.2 and GoogleTest with the MinGW-w64 cross compiler,
# both from Debian's source packages, into a cache folder outside the checkout. The folder name
# carries a hash of this script, so a changed recipe builds afresh and an unchanged one is reused.
# Prints the prefix on its last line of output.
#   BRENTA_CACHE   parent folder of the cache (default /var/cache/brenta)
#   JOBS           parallel compile jobs (default 2: the build machine is shared)
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
CACHE=${BRENTA_CACHE:-/var/cache/brenta}
JOBS=${JOBS:-2}
HOST=x86_64-w64-mingw32
# posix thread model: std::thread and std::mutex need winpthreads.
CC_X=${HOST}-gcc-posix
CXX_X=${HOST}-g++-posix
RECIPE_HASH=$(sha256sum "$HERE/build_wx_mingw.sh" | cut -c1-12)
PREFIX="$CACHE/mingw-wx-3.2-$RECIPE_HASH"
STAMP="$PREFIX/.complete"

if [ -f "$STAMP" ]; then
  echo "$PREFIX"
  exit 0
fi
for tool in "$CC_X" "$CXX_X" ${HOST}-windres dpkg-source; do
  command -v "$tool" >/dev/null || { echo "build_wx_mingw.sh: $tool missing (run scripts/setup_windows.sh)" >&2; exit 1; }
done

WORK="$CACHE/work-$RECIPE_HASH"
mkdir -p "$CACHE"
# Two runs at once (CI and a developer) wait for each other instead of building twice.
exec 9>"$CACHE/.lock-$RECIPE_HASH"
flock 9
if [ -f "$STAMP" ]; then echo "$PREFIX"; exit 0; fi
rm -rf "$WORK" "$PREFIX"
mkdir -p "$WORK" "$PREFIX"

# --- Debian's wxwidgets3.2 source, fetched with a private apt state so that the machine's
# own apt configuration and lists stay untouched. The source list is the machine's Debian
# sources with deb-src added.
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
(cd "$WORK" && apt-get "${apt_opts[@]}" -qq source --download-only wxwidgets3.2)
(cd "$WORK" && dpkg-source -x --skip-patches wxwidgets3.2_*.dsc wx-src >/dev/null)
# Debian's own patches are for its GTK build; the MSW port needs none of them.

# --- wxWidgets, MSW port. The source package has the bundled image, compression and XML
# libraries removed, so those features are switched off; the program needs only core and base
# (its icon is XPM, which wx reads itself).
mkdir -p "$WORK/wx-build"
cd "$WORK/wx-build"
../wx-src/configure --host=$HOST --build=x86_64-linux-gnu --prefix="$PREFIX" \
  CC="$CC_X" CXX="$CXX_X" CXXFLAGS="-O2" CFLAGS="-O2" \
  --with-msw --disable-shared --enable-unicode --disable-debug_info \
  --without-libpng --without-libjpeg --without-libtiff --without-zlib --without-expat \
  --without-liblzma --without-libcurl --without-opengl --without-libxpm --without-nanosvg \
  --without-regex --disable-xrc --disable-html --disable-htmlhelp --disable-aui \
  --disable-propgrid --disable-ribbon --disable-richtext --disable-stc --disable-mediactrl \
  --disable-webview --disable-webrequest --disable-sockets --disable-ipv6 --disable-svg \
  --disable-tests --disable-precomp-headers >configure.log 2>&1 \
  || { tail -n 40 configure.log >&2; exit 1; }
make -j"$JOBS" >make.log 2>&1 || { tail -n 60 make.log >&2; exit 1; }
make install >install.log 2>&1 || { tail -n 40 install.log >&2; exit 1; }

# --- GoogleTest from Debian's googletest source (the googletest package ships it).
GT_SRC=/usr/src/googletest
[ -f "$GT_SRC/CMakeLists.txt" ] || { echo "build_wx_mingw.sh: $GT_SRC missing (package googletest)" >&2; exit 1; }
cmake -S "$GT_SRC" -B "$WORK/gtest-build" -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_C_COMPILER="$CC_X" -DCMAKE_CXX_COMPILER="$CXX_X" -DCMAKE_RC_COMPILER=${HOST}-windres \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
  -Dgtest_disable_pthreads=OFF >/dev/null
cmake --build "$WORK/gtest-build" -j"$JOBS" >/dev/null
cmake --install "$WORK/gtest-build" >/dev/null

cd /
rm -rf "$WORK"
touch "$STAMP"
echo "$PREFIX"
