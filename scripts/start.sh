#!/usr/bin/env bash
# Builds the program alone and starts it on the current display. Installs
# only what building and running it needs (scripts/packages/base.txt) and
# configures build/ without the tests and benchmarks (the "app" preset);
# scripts/test.sh turns them on in the same build directory, and a build
# directory that has them keeps them.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh base
preset=app
grep -qx 'DIVEDIZ_TESTS:BOOL=ON' build/CMakeCache.txt 2>/dev/null && preset=default
cmake --preset "$preset" >/dev/null
cmake --build build --target divediz
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "To run it on a virtual display (apt-get install xvfb xauth):" >&2
  echo "  xvfb-run -s '-screen 0 1280x1024x24' build/app/divediz" >&2
  exit 1
fi
exec build/app/divediz
