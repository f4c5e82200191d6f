#!/usr/bin/env bash
# Makes dist/norvik-<version>-win64.zip from a Windows build folder: the programs (statically
# linked: no DLL beyond Windows' own, checked here with objdump), the compiled catalogues
# lang/<language>/brenta.mo and a short read-me in German and in English. Prints the zip's path.
#   scripts/package_windows.sh [build-win]
set -euo pipefail
cd "$(dirname "$0")/.."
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
system_dlls='^((kernel32|user32|gdi32|comdlg32|comctl32|advapi32|shell32|shlwapi|ole32|oleaut32|rpcrt4|version|bcrypt|ws2_32|winmm|uxtheme|oleacc|imm32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|gdiplus|msimg32|dwmapi|usp10|d2d1|dwrite|crypt32|secur32|winhttp|ntdll)\.dll|winspool\.drv)$'
for p in "${programs[@]}"; do
  [ -f "$build/$p" ] || { echo "package_windows.sh: $build/$p is missing" >&2; exit 1; }
  x86_64-w64-mingw32-strip -o "$stage/$p" "$build/$p"
  foreign=$(x86_64-w64-mingw32-objdump -p "$stage/$p" | sed -n 's/^\s*DLL Name: //p' \
            | tr 'A-Z' 'a-z' | grep -Ev "$system_dlls" || true)
  if [ -n "$foreign" ]; then
    echo "package_windows.sh: $p needs DLLs that Windows does not have: $foreign" >&2
    exit 1
  fi
done

for mo in "$build"/lang/*/brenta.mo; do
  language=$(basename "$(dirname "$mo")")
  mkdir -p "$stage/lang/$language"
  cp "$mo" "$stage/lang/$language/brenta.mo"
done
[ -n "$(ls "$stage/lang" 2>/dev/null)" ] || { echo "package_windows.sh: no catalogues in $build/lang" >&2; exit 1; }

# The read-me in German (LIESMICH.txt) and in English (README.txt): UTF-8 with a byte order
# mark, so that every Notepad shows the umlauts, and CR LF line ends.
sed "s/@VERSION@/$version/" > "$stage/LIESMICH.txt" <<'TEXT'
Norvik @VERSION@ für Windows (64 Bit)
=====================================

Diesen Ordner an einen beliebigen Ort entpacken, an dem Sie schreiben dürfen (zum Beispiel
auf den Desktop oder nach C:\Norvik), und brenta.exe starten. Es wird nichts installiert;
weitere Dateien werden nicht gebraucht.

- Die Einstellungen stehen in brenta.ini neben brenta.exe und werden beim ersten Start dort
  angelegt. Der COM-Port des VexInterface wird beim ersten Start erfragt und in dieser Datei
  gespeichert ([General] COMPort=COM3). COM10 und höher funktionieren ebenfalls.
- Die angebotenen Sprachen sind die Ordner unter lang\.
- Norvik entfernen: den Ordner löschen.

Unterhalb von "C:\Program Files" entpackt ist der Ordner nicht beschreibbar, und Windows
leitet die Einstellungsdatei in den VirtualStore des Benutzers um; besser einen eigenen
Ordner wählen.
TEXT
sed "s/@VERSION@/$version/" > "$stage/README.txt" <<'TEXT'
Norvik @VERSION@ for Windows (64 bit)
=====================================

Unpack this folder anywhere you may write to (for example your desktop or C:\Norvik) and start
brenta.exe. Nothing is installed; no further files are needed.

- Settings live in brenta.ini beside brenta.exe, written there at the first start. The COM
  port of the VexInterface is asked for at the first start and kept in that file
  ([General] COMPort=COM3). COM10 and higher work as well.
- The languages offered are the folders under lang\.
- Removing Norvik: delete the folder.

Unpacked below "C:\Program Files" the folder is not writable and Windows redirects the
settings file into the user's VirtualStore; prefer a folder of your own.
TEXT
for readme in LIESMICH.txt README.txt; do
  sed -i -e 's/$/\r/' -e '1s/^/\xEF\xBB\xBF/' "$stage/$readme"
done

zip="dist/$name.zip"
rm -f "$zip"
(cd "$build/package" && zip -qr -X "../../$zip.tmp" "$name")
mv "$zip.tmp" "$zip"
echo "$zip"
