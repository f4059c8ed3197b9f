#!/usr/bin/env bash
# Builds Divediz and starts it on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset)." >&2
  echo "To run it on a virtual display: xvfb-run -s '-screen 0 1280x1024x24' build/app/divediz" >&2
  exit 1
fi
exec build/app/divediz
