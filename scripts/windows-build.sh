#!/usr/bin/env bash
# Builds divediz.exe for 64-bit Windows against the static Qt that
# scripts/windows-qt.sh makes (built first if it is not in the cache yet)
# and packs it into a zip a Windows user unpacks and runs, and into a
# per-user installer (packaging/windows/divediz.wxs, msitools' wixl):
#   scripts/windows-build.sh [build dir]     (default: build-windows)
# The zip and the installer land in the build dir as
# divediz-<version>-windows-x86_64.zip and .msi, each with its SHA-256
# beside it (.zip.sha256, .msi.sha256); the zip's path is printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")

qt=$(bash "$root/scripts/windows-qt.sh")

# Qt's toolchain file finds the Windows Qt and hands the compilers over to
# the project's own mingw-w64 toolchain file.
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/tests/windows/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DDIVEDIZ_TESTS=OFF -DDIVEDIZ_BENCH=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
rm -f "$build.configure.log"
cmake --build "$build" --target divediz -j "${DIVEDIZ_JOBS:-$(nproc)}" >&2

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=divediz-$version-windows-x86_64
# The files at the zip's root: Explorer's "Extract All" unpacks a zip into
# a folder of the zip's name already.
stage=$build/zip
rm -rf "$stage"
mkdir -p "$stage"
# Qt's project setup puts programs at the top of the build tree on Windows.
exe=$(find "$build" -path "$build/zip" -prune -o -name divediz.exe -print | head -n 1)
x86_64-w64-mingw32-strip -o "$stage/divediz.exe" "$exe"
# The user's notes: plain text with Windows line ends, readable in Notepad.
qt_source=$(sed -n 's/^debian_version=//p' "$root/scripts/windows-qt.sh")
# The project's patches to Qt, as windows-qt.sh applies them (in name order).
qt_patches=$(cd "$root/packaging/windows/qt-patches" && find . -type f -name '*.patch' |
  sed 's|^\./||' | LC_ALL=C sort | paste -sd ' ')
sed 's/$/\r/' "$root/packaging/windows/README.txt.in" |
  sed -e "s/@VERSION@/$version/" -e "s/@QT_VERSION@/$(basename "$qt" | cut -d- -f3)/" \
    -e "s/@QT_SOURCE@/$qt_source/g" -e "s/@QT_UPSTREAM@/${qt_source%-*}/" \
    -e "s/@QT_SOURCE_URL@/${qt_source//+/%2B}/" -e "s/@QT_PATCHES@/${qt_patches:-none}/" \
    >"$stage/README.txt"
# Divediz's licence, and Qt's: it is linked in statically.
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
sed 's/$/\r/' /usr/share/common-licenses/LGPL-3 >"$stage/LGPL-3.txt"
sed 's/$/\r/' /usr/share/common-licenses/GPL-3 >"$stage/GPL-3.txt"
# The notices of Qt and the code it bundles (zlib, pcre2, libpng, harfbuzz
# and others), as Debian records them for the very source Qt is built from.
qt_copyright=/usr/share/doc/libqt6core6/copyright
[[ $(dpkg-query -W -f '${Version}' libqt6core6) == "$qt_source" ]] ||
  { echo "$qt_copyright is not that of qt6-base $qt_source" >&2; exit 1; }
sed 's/$/\r/' "$qt_copyright" >"$stage/Qt-copyright.txt"
(cd "$stage" && cmake -E tar cf "../$name.zip" --format=zip -- *)
# The same files in the installer (which names each; wixl reads only
# relative paths).
cp "$root/packaging/windows/divediz.ico" "$build/divediz.ico"
(cd "$build" && wixl -a x64 -D Version="$version" -D Files=zip -D Icon=divediz.ico \
  -o "$name.msi" "$root/packaging/windows/divediz.wxs")
# The checksums a user compares before starting the unsigned program
# (docs/windows.md).
(cd "$build" && sha256sum "$name.zip" >"$name.zip.sha256" && sha256sum "$name.msi" >"$name.msi.sha256")
echo "$build/$name.zip"
