#!/usr/bin/env bash
# Builds the program alone and starts it on the current display. Installs
# only what building and running it needs (scripts/packages/base.txt) and
# configures build/ without the tests and benchmarks (the "app" preset);
# scripts/test.sh later turns them on in the same build directory.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh base
cmake --preset app >/dev/null
cmake --build --preset app
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "To run it on a virtual display (apt-get install xvfb xauth):" >&2
  echo "  xvfb-run -s '-screen 0 1280x1024x24' build/app/divediz" >&2
  exit 1
fi
exec build/app/divediz
