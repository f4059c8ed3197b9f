#!/usr/bin/env bash
# Cross-builds the core and its tests for Windows with mingw-w64:
#   cross_build.sh <source dir> <work dir>
# GoogleTest is built once from Debian's sources (/usr/src/googletest) into
# <work dir>/gtest, then the project is configured without the GUI.
set -euo pipefail
src=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
toolchain=$here/mingw-w64-x86_64.cmake
gtest_src=${GTEST_SOURCE_DIR:-/usr/src/googletest}

if [[ ! -f $work/gtest/lib/cmake/GTest/GTestConfig.cmake ]]; then
  echo "== GoogleTest for mingw-w64 from $gtest_src"
  cmake -S "$gtest_src" -B "$work/gtest-build" -G Ninja --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$work/gtest" \
    -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >"$work/gtest-configure.log" ||
    { cat "$work/gtest-configure.log"; exit 1; }
  cmake --build "$work/gtest-build"
  cmake --install "$work/gtest-build" >/dev/null
fi

echo "== Divediz core for mingw-w64"
cmake -S "$src" -B "$work/build" -G Ninja --toolchain "$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DDIVEDIZ_GUI=OFF -DDIVEDIZ_BENCH=OFF -DDIVEDIZ_TESTS=ON \
  -DGTest_DIR="$work/gtest/lib/cmake/GTest" >"$work/configure.log" ||
  { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" --target core_tests windows_clock_tests resource_probe
