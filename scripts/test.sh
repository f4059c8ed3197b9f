#!/usr/bin/env bash
# Builds everything and runs every test: core, windows, end-to-end, package,
# the Windows cross-build; then the core and window tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --preset default --output-on-failure "$@"
bash scripts/test-trixie.sh   # core, window and end-to-end tests again on Debian 13 (Qt 6.8)
bash scripts/test-windows.sh

cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize --output-on-failure
