#!/usr/bin/env bash
# Builds divediz.exe for 64-bit Windows against the static Qt that
# scripts/windows-qt.sh makes (built first if it is not in the cache yet)
# and packs it into a zip a Windows user unpacks and runs:
#   scripts/windows-build.sh [build dir]     (default: build-windows)
# The zip lands in the build dir as divediz-<version>-windows-x86_64.zip, with
# its SHA-256 beside it (.zip.sha256).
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
stage=$build/zip/$name
rm -rf "$build/zip"
mkdir -p "$stage"
# Qt's project setup puts programs at the top of the build tree on Windows.
exe=$(find "$build" -path "$build/zip" -prune -o -name divediz.exe -print | head -n 1)
x86_64-w64-mingw32-strip -o "$stage/divediz.exe" "$exe"
# The user's notes: plain text with Windows line ends, readable in Notepad.
sed 's/$/\r/' "$root/packaging/windows/README.txt.in" |
  sed -e "s/@VERSION@/$version/" -e "s/@QT_VERSION@/$(basename "$qt" | cut -d- -f3)/" >"$stage/README.txt"
# Divediz's licence, and Qt's: it is linked in statically.
sed 's/$/\r/' "$root/LICENSE" >"$stage/LICENSE.txt"
sed 's/$/\r/' /usr/share/common-licenses/LGPL-3 >"$stage/LGPL-3.txt"
sed 's/$/\r/' /usr/share/common-licenses/GPL-3 >"$stage/GPL-3.txt"
# The notices of Qt and the code it bundles (zlib, pcre2, libpng, harfbuzz
# and others), as Debian records them for the very source Qt is built from.
qt_copyright=/usr/share/doc/libqt6core6/copyright
qt_source=$(sed -n 's/^debian_version=//p' "$root/scripts/windows-qt.sh")
[[ $(dpkg-query -W -f '${Version}' libqt6core6) == "$qt_source" ]] ||
  { echo "$qt_copyright is not that of qt6-base $qt_source" >&2; exit 1; }
sed 's/$/\r/' "$qt_copyright" >"$stage/Qt-copyright.txt"
(cd "$build/zip" && cmake -E tar cf "../$name.zip" --format=zip "$name")
# The checksum a user compares before starting the unsigned program
# (docs/windows.md).
(cd "$build" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "$build/$name.zip"
