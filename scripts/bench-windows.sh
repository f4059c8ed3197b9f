#!/usr/bin/env bash
# Start-up of the Windows build against the floor program built with the
# same static Qt, under Wine (bench/wine_start.py): the fastest and the
# median time from exec to the first window, mapped and drawn, of runs
# taken in turn. Reports only.
#   bash scripts/bench-windows.sh [--reps N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh" base tests bench e2e packaging windows
qt=$(bash "$root/scripts/windows-qt.sh")
build=$root/build-windows-bench
cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
  -DQT_CHAINLOAD_TOOLCHAIN_FILE="$root/tests/windows/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel -DDIVEDIZ_TESTS=OFF -DDIVEDIZ_BENCH=ON >/dev/null
cmake --build "$build" --target divediz divediz_floor -j "${DIVEDIZ_JOBS:-$(nproc)}"
# xwatch watches the X display Wine's windows appear on.
cmake -S "$root" -B "$root/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDIVEDIZ_GUI=ON -DDIVEDIZ_BENCH=ON >/dev/null
cmake --build "$root/build-bench" --target xwatch
exec python3 "$root/bench/wine_start.py" "$root/build-bench/bench/xwatch" \
  "$build/divediz.exe" "$build/divediz_floor.exe" "$(bash "$root/tests/windows/wine_prefix.sh")" "$@"
