#!/usr/bin/env bash
# Makes dist/norvik-<version>-win64.zip and the setup program dist/norvik-<version>-setup.exe
# from a Windows build folder: the programs (statically linked: no DLL beyond Windows' own,
# checked here with objdump; each carrying its version resource, each with its release-
# qualification file <program>.qok), the compiled catalogues
# lang/<language>/brenta.mo, a short read-me in German and in English and, in a build with the
# fleet database (BRENTA_WIN_PQ), the license texts of libpq and OpenSSL in licenses/. The setup is built from the same files with
# makensis (scripts/windows/norvik-setup.nsi), warnings treated as errors. Prints the zip's
# path, then the setup's.
#   scripts/package_windows.sh [build-win]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-win}
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package_windows.sh: no project version in $build" >&2; exit 1; }
name="norvik-$version-win64"
stage="$build/package/$name"
rm -rf "$build/package"
mkdir -p "$stage" dist

# The programs. brenta-cli.exe goes in as soon as the build makes it.
programs=(brenta.exe)
[ -f "$build/brenta-cli.exe" ] && programs+=(brenta-cli.exe)
# Windows' own libraries, which every installation has.
system_dlls='^((kernel32|user32|gdi32|comdlg32|comctl32|advapi32|shell32|shlwapi|ole32|oleaut32|rpcrt4|version|bcrypt|ws2_32|winmm|uxtheme|oleacc|imm32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|gdiplus|msimg32|dwmapi|usp10|d2d1|dwrite|crypt32|secur32|winhttp|setupapi|cfgmgr32|ntdll)\.dll|winspool\.drv)$'
for p in "${programs[@]}"; do
  [ -f "$build/$p" ] || { echo "package_windows.sh: $build/$p is missing" >&2; exit 1; }
  x86_64-w64-mingw32-strip -o "$stage/$p" "$build/$p"
  foreign=$(x86_64-w64-mingw32-objdump -p "$stage/$p" | sed -n 's/^\s*DLL Name: //p' \
            | tr 'A-Z' 'a-z' | grep -Ev "$system_dlls" || true)
  if [ -n "$foreign" ]; then
    echo "package_windows.sh: $p needs DLLs that Windows does not have: $foreign" >&2
    exit 1
  fi
  # Explorer, "Apps & features" and the program's About box read the version resource.
  if ! x86_64-w64-mingw32-objdump -h "$stage/$p" | grep -q ' \.rsrc ' ||
     ! LC_ALL=C grep -qaP 'V\0S\0_\0V\0E\0R\0S\0I\0O\0N\0_\0I\0N\0F\0O\0' "$stage/$p"; then
    echo "package_windows.sh: $p carries no version resource" >&2
    exit 1
  fi
done

# Release qualification: each program as shipped (stripped) is listed under its version in
# <program>.qok beside it, so that the zip and the installed program show no "TEST".
staged=()
for p in "${programs[@]}"; do staged+=("$stage/$p"); done
scripts/qualify.sh --crlf "$version" "${staged[@]}"

for mo in "$build"/lang/*/brenta.mo; do
  language=$(basename "$(dirname "$mo")")
  mkdir -p "$stage/lang/$language"
  cp "$mo" "$stage/lang/$language/brenta.mo"
done
[ -n "$(ls "$stage/lang" 2>/dev/null)" ] || { echo "package_windows.sh: no catalogues in $build/lang" >&2; exit 1; }

# A build with the fleet database links libpq and OpenSSL statically (still no DLL): their
# license texts go with the programs, in licenses\.
pq=$(sed -n 's/^BRENTA_WIN_PQ:[A-Z]*=//p' "$build/CMakeCache.txt")
licenses=""
if [ -n "$pq" ]; then
  for f in OpenSSL-LICENSE.txt PostgreSQL-COPYRIGHT.txt; do
    [ -f "$pq/share/licenses/$f" ] || { echo "package_windows.sh: $pq/share/licenses/$f is missing" >&2; exit 1; }
  done
  mkdir -p "$stage/licenses"
  cp "$pq/share/licenses/OpenSSL-LICENSE.txt" "$pq/share/licenses/PostgreSQL-COPYRIGHT.txt" "$stage/licenses/"
  licenses=yes
fi

# The read-me in German (LIESMICH.txt) and in English (README.txt): UTF-8 with a byte order
# mark, so that every Notepad shows the umlauts, and CR LF line ends.
sed "s/@VERSION@/$version/" > "$stage/LIESMICH.txt" <<'TEXT'
Norvik @VERSION@ für Windows (64 Bit)
=====================================

Diesen Ordner an einen beliebigen Ort entpacken, an dem Sie schreiben dürfen (zum Beispiel
auf den Desktop oder nach C:\Norvik), und brenta.exe starten. Es wird nichts installiert;
weitere Dateien werden nicht gebraucht. (Um Norvik für alle Benutzer mit Einträgen im
Startmenü und einem Deinstallationsprogramm zu installieren, stattdessen
norvik-@VERSION@-setup.exe verwenden.)

- Die Einstellungen stehen in brenta.ini neben brenta.exe und werden beim ersten Start dort
  angelegt, das Serviceprotokoll und die Berichte im Ordner service daneben. Der COM-Port des
  VexInterface wird beim ersten Start erfragt und in dieser Datei gespeichert
  ([General] COMPort=COM3). COM10 und höher funktionieren ebenfalls.
- In einem Ordner, in den Sie nicht schreiben dürfen (zum Beispiel unterhalb von
  "C:\Program Files"), stehen Einstellungen, Serviceprotokoll und Berichte stattdessen in
  %APPDATA%\Norvik, ausgehend von einer Kopie einer brenta.ini neben brenta.exe, falls es
  eine gibt.
- Die angebotenen Sprachen sind die Ordner unter lang\.
- Norvik entfernen: den Ordner löschen.
TEXT
sed "s/@VERSION@/$version/" > "$stage/README.txt" <<'TEXT'
Norvik @VERSION@ for Windows (64 bit)
=====================================

Unpack this folder anywhere you may write to (for example your desktop or C:\Norvik) and start
brenta.exe. Nothing is installed; no further files are needed. (To install Norvik for all
users, with Start menu entries and an uninstaller, use norvik-@VERSION@-setup.exe instead.)

- Settings live in brenta.ini beside brenta.exe, written there at the first start, and the
  service record and reports in the folder service beside it. The COM port of the
  VexInterface is asked for at the first start and kept in that file ([General] COMPort=COM3).
  COM10 and higher work as well.
- In a folder you may not write to (below "C:\Program Files", for example), the settings, the
  service record and the reports go to %APPDATA%\Norvik instead, starting from a copy of a
  brenta.ini beside brenta.exe if there is one.
- The languages offered are the folders under lang\.
- Removing Norvik: delete the folder.
TEXT
if [ -n "$licenses" ]; then
  cat >> "$stage/LIESMICH.txt" <<'TEXT'
- Für die Flotten-Datenbank enthält Norvik die Client-Bibliothek von PostgreSQL
  (libpq) und OpenSSL; ihre Lizenztexte stehen im Ordner licenses.
TEXT
  cat >> "$stage/README.txt" <<'TEXT'
- For the fleet database, Norvik contains PostgreSQL's client library (libpq) and
  OpenSSL; their license texts are in the folder licenses.
TEXT
fi
for readme in LIESMICH.txt README.txt; do
  sed -i -e 's/$/\r/' -e '1s/^/\xEF\xBB\xBF/' "$stage/$readme"
done

# The setup program: the same files, listed for the installer and, in reverse, for the
# uninstaller, which removes exactly these and leaves everything the user made.
nsis_path() { printf '%s' "$1" | tr '/' '\\'; }
(
  cd "$stage"
  : > "../install_files.nsh"
  : > "../uninstall_files.nsh"
  find . -type d | sort | sed 's|^\./\?||' | while read -r d; do
    files=$(find "./$d" -maxdepth 1 -type f | sort)
    [ -n "$files" ] || continue
    win=$(nsis_path "$d")
    echo "SetOutPath \"\$INSTDIR${win:+\\$win}\"" >> "../install_files.nsh"
    for f in $files; do
      rel=$(nsis_path "${f#./}")
      echo "File \"$(pwd)/${f#./}\"" >> "../install_files.nsh"
      echo "Delete \"\$INSTDIR\\$rel\"" >> "../uninstall_files.nsh"
    done
  done
  echo "SetOutPath \"\$INSTDIR\"" >> "../install_files.nsh"
  # Folders last and deepest first; RMDir leaves any that still hold the user's files.
  find . -mindepth 1 -type d | sort -r | while read -r d; do
    echo "RMDir \"\$INSTDIR\\$(nsis_path "${d#./}")\"" >> "../uninstall_files.nsh"
  done
)
version4=$version
while [ "$(echo "$version4" | tr -cd . | wc -c)" -lt 3 ]; do version4="$version4.0"; done
setup="dist/norvik-$version-setup.exe"
rm -f "$setup"
makensis -V2 -WX -INPUTCHARSET UTF8 -DVERSION="$version4" -DSTAGE="$(cd "$build/package" && pwd)" \
         -DOUTFILE="$(pwd)/$setup.tmp" scripts/windows/norvik-setup.nsi >&2
mv "$setup.tmp" "$setup"

zip="dist/$name.zip"
rm -f "$zip"
(cd "$build/package" && zip -qr -X "$root/$zip.tmp" "$name")
mv "$zip.tmp" "$zip"
echo "$zip"
echo "$setup"
