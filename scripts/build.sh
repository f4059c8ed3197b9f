#!/usr/bin/env bash
# Installs what the whole build needs (the program, its tests and
# benchmarks), then configures and builds with the default preset.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh base tests
cmake --preset default >/dev/null
cmake --build --preset default
