#!/usr/bin/env bash
# Installs the dependencies, builds everything (library, Python module, tests,
# benchmarks, examples) and runs the main-road examples, native and Python.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$(nproc)"
./build/examples/main_road
# Debian's interpreter, the one the module is built for.
PYTHONPATH=build/python_lib/module /usr/bin/python3 examples/main_road.py
