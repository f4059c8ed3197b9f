#!/usr/bin/env bash
# Benchmarks Divediz against the floor program (bench/floor.cpp) and prints
# one table. Reports only; it does not fail on a figure.
#   bash scripts/bench.sh            full run, about seven minutes
#   bash scripts/bench.sh --quick    short run, under two minutes
# Further options: see python3 bench/run_bench.py --help.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh base tests bench
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDIVEDIZ_GUI=ON -DDIVEDIZ_BENCH=ON >/dev/null
cmake --build build-bench --target divediz divediz_floor divediz_floor_faces divediz_floor_probe divediz_probe \
  xwatch format_elapsed_bench
exec python3 bench/run_bench.py --build build-bench "$@"
