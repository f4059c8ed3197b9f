#!/usr/bin/env bash
# Builds everything and runs every test: core, windows, end-to-end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --preset default --output-on-failure "$@"
