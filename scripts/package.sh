#!/usr/bin/env bash
# Builds the Debian package dist/norvik_<version>_<arch>.deb from a build folder and checks it
# with lintian (fails on lintian errors):
#
#   scripts/package.sh                   builds build/ (BRENTA_BUILD_DIR) and packages it
#   BRENTA_SKIP_SETUP=1 scripts/package.sh   without running scripts/setup.sh first
#
# Layout: the program and its catalogues in /usr/lib/norvik (brenta, lang/<language>/brenta.mo,
# the release-qualification file of each program, brenta.qok: scripts/qualify.sh),
# the command `norvik` in /usr/bin (a link to the program file: the program finds its folder
# through /proc/self/exe, which names the link's target), a desktop entry, icons (32x32, a
# scalable one and PNGs of it at 48 to 256 pixels), AppStream metadata, manual pages (norvik,
# brenta-cli), copyright and changelog. That folder is not writable for users, so
# the program keeps its settings in ~/.config/norvik/. Depends comes from dpkg-shlibdeps.
#
# More programs of the build go into the package by adding their target name to
# EXTRA_PROGRAMS; each one that the build offers is built, installed beside the program and
# linked into /usr/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BRENTA_BUILD_DIR:-build}
EXTRA_PROGRAMS=(brenta-cli)
package=norvik
appid=com.halvorelektronik.Norvik
maintainer=${NORVIK_MAINTAINER:-Halvor Elektronik <service@halvorelektronik.example>}
libdir=usr/lib/$package

[ -n "${BRENTA_SKIP_SETUP:-}" ] || bash scripts/setup.sh
cmake -S . -B "$build" >/dev/null
programs=(brenta)
targets=$(cmake --build "$build" --target help 2>/dev/null || true)
# Ninja's help lists only the top folder's targets: a program of a subfolder is asked for by
# name there.
offered() {
  if [ -f "$build/build.ninja" ]; then ninja -C "$build" -t query "$1" >/dev/null 2>&1
  else grep -Eq "(^|[ .])$1(:| |\$)" <<<"$targets"; fi
}
for p in "${EXTRA_PROGRAMS[@]}"; do
  if offered "$p"; then programs+=("$p"); fi
done
cmake --build "$build" -j"$(nproc)" --target "${programs[@]}" catalogues

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package.sh: no project version in $build/CMakeCache.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)
# Dates from the last commit, so that the same sources give the same package.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
export SOURCE_DATE_EPOCH=$epoch

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
umask 022
mkdir -p "$root/DEBIAN" "$root/$libdir" "$root/usr/bin" "$root/usr/share/applications" \
  "$root/usr/share/metainfo" "$root/usr/share/icons/hicolor/scalable/apps" \
  "$root/usr/share/man/man1" "$root/usr/share/doc/$package"

for p in "${programs[@]}"; do
  install -m 755 "$build/$p" "$root/$libdir/$p"
  # The version record the program reads about itself is data and survives stripping.
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/$libdir/$p"
done
# Release qualification: each program as shipped is listed under its version beside it.
qualified=()
for p in "${programs[@]}"; do qualified+=("$root/$libdir/$p"); done
scripts/qualify.sh "$version" "${qualified[@]}"
ln -s "../lib/$package/brenta" "$root/usr/bin/$package"
for p in "${programs[@]:1}"; do
  ln -s "../lib/$package/$p" "$root/usr/bin/$p"
done
for mo in "$build"/lang/*/brenta.mo; do
  lang=$(basename "$(dirname "$mo")")
  install -m 644 -D "$mo" "$root/$libdir/lang/$lang/brenta.mo"
done

install -m 644 scripts/package/$appid.desktop "$root/usr/share/applications/$appid.desktop"
date_iso=$(date -u -d "@$epoch" +%Y-%m-%d)
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$date_iso/g" scripts/package/$appid.metainfo.xml \
  > "$root/usr/share/metainfo/$appid.metainfo.xml"
# The icon: the program's own 32x32 picture, and the scalable drawing of it for the sizes a
# desktop shows in its menus and launchers (rendered to PNG for those that read no SVG).
icons=$root/usr/share/icons/hicolor
mkdir -p "$icons/32x32/apps"
convert images/wxApp32x32.xpm -strip -define png:exclude-chunks=date,time \
  "PNG32:$icons/32x32/apps/$package.png"
install -m 644 images/norvik.svg "$icons/scalable/apps/$package.svg"
for size in 48 64 128 256; do
  mkdir -p "$icons/${size}x${size}/apps"
  convert -background none -density $((72 * size / 32)) images/norvik.svg -resize "${size}x${size}" \
    -strip -define png:exclude-chunks=date,time "PNG32:$icons/${size}x${size}/apps/$package.png"
done
# Manual pages: the window program and the command-line tool.
sed -e "s/@VERSION@/$version/g" scripts/package/norvik.1 | gzip -9n > "$root/usr/share/man/man1/$package.1.gz"
if [[ " ${programs[*]} " == *" brenta-cli "* ]]; then
  sed -e "s/@VERSION@/$version/g" scripts/package/brenta-cli.1 | gzip -9n \
    > "$root/usr/share/man/man1/brenta-cli.1.gz"
fi

year=$(date -u -d "@$epoch" +%Y)
cat > "$root/usr/share/doc/$package/copyright" <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Norvik
Upstream-Contact: $maintainer

Files: *
Copyright: $year Halvor Elektronik
License: proprietary
 All rights reserved. Distributed to the service technicians of Halvor Elektronik and
 its customers.
EOF
{
  echo "$package ($version) unstable; urgency=medium"
  echo
  echo "  * Norvik $version."
  echo
  echo " -- $maintainer  $(date -u -R -d "@$epoch")"
} | gzip -9n > "$root/usr/share/doc/$package/changelog.gz"

# dpkg-shlibdeps wants to be run from a source tree with debian/control.
mkdir -p "$stage/src/debian"
touch "$stage/src/debian/control"
elf=()
for p in "${programs[@]}"; do elf+=("$root/$libdir/$p"); done
depends=$(cd "$stage/src" && dpkg-shlibdeps -O "${elf[@]}" 2>/dev/null | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

installed=$(du -s -k --apparent-size "$root/usr" | cut -f1)
cat > "$root/DEBIAN/control" <<EOF
Package: $package
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $installed
Depends: $depends
Section: electronics
Priority: optional
Description: service tool for CO2 transmitters
 Norvik identifies a CO2 transmitter connected through a VexInterface bus box
 to a serial port, calibrates its CO2 channel against a reference gas,
 restores the factory calibration, sets the measurement interval, starts the
 transmitter's auto-calibration and shows live readings.
 .
 The user running Norvik needs read and write access to the serial port: on
 Debian, membership in the group dialout (sudo adduser \$USER dialout, then
 log in again). The COM port dialog lists the serial adapters present.
EOF
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 755 {} +
find "$root" -exec touch -h -d "@$epoch" {} +

mkdir -p dist
deb=dist/${package}_${version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "package.sh: $deb"

if command -v lintian >/dev/null; then
  lintian --fail-on error --tag-display-limit 0 "$deb"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$root/usr/share/metainfo/$appid.metainfo.xml"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/$appid.desktop"
fi
