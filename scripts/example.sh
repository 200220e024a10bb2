#!/usr/bin/env bash
# Installs the dependencies, builds everything (library, tests, benchmarks,
# examples) and runs the main-road example program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
./build/examples/main_road
