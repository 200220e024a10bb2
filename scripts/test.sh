#!/usr/bin/env bash
# Installs the dependencies, then builds everything twice and runs every test
# (the C++ suites and the Python module's pytest suites) through ctest: a plain
# Release build, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# Exits non-zero when any test fails.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs="$(nproc)"

PLAIN_DIR="${OXA_PLAIN_BUILD_DIR:-build}"
cmake -S . -B "$PLAIN_DIR" -DCMAKE_BUILD_TYPE=Release
cmake --build "$PLAIN_DIR" -j"$jobs"
ctest --test-dir "$PLAIN_DIR" --output-on-failure --no-tests=error -j"$jobs"

BUILD_DIR="${OXA_TEST_BUILD_DIR:-build-test}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXA_SANITIZE=ON
cmake --build "$BUILD_DIR" -j"$jobs"
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j"$jobs"
