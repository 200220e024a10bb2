#!/usr/bin/env bash
# Installs the dependencies, then builds everything twice and runs every test
# (the C++ suites and the Python module's pytest suites) through ctest: a plain
# Release build, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# A third, small build with ThreadSanitizer (which cannot share a build with
# AddressSanitizer) makes only the library and the thread test program,
# tests/thread_safety_test.cpp, and runs only that program's tests; any data
# race it reports fails them.
# Exits non-zero when any test fails, or when the tests leave files behind.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs="$(nproc)"

# Runs the tests of the build in $1 with a fresh temporary folder: TMPDIR
# (Python, the compiler) and TEST_TMPDIR (GoogleTest) name it. Every test
# removes what it writes there, also when it fails, so anything left in it
# fails the run. A test that writes to /tmp by a fixed path escapes that
# folder; new entries in /tmp named as our tests name their files fail the run
# too: our "oxa_" prefix, pytest's "pytest-of-<user>", and the "tmp" and
# eight characters of Python's tempfile. Only these names are compared, so that
# files other programs make in /tmp meanwhile do not fail a developer's run.
# Arguments after the build folder go to ctest, to choose the tests to run.
run_tests() {
  local build_dir="$1" status=0 scratch before left
  shift
  scratch="$(mktemp -d -t oxa-test-run.XXXXXX)"
  before="$(LC_ALL=C ls -A /tmp)"

  TMPDIR="$scratch" TEST_TMPDIR="$scratch" \
    ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j"$jobs" "$@" || status=$?

  left="$(find "$scratch" -mindepth 1 -maxdepth 1)"
  if [ -n "$left" ]; then
    echo "test.sh: the tests of $build_dir left these in their temporary folder:" >&2
    echo "$left" >&2
    status=1
  fi
  left="$(LC_ALL=C comm -13 <(echo "$before") <(LC_ALL=C ls -A /tmp) |
    grep -E '^(oxa_|pytest-of-|tmp[a-z0-9_]{8}$)' || true)"
  if [ -n "$left" ]; then
    echo "test.sh: the tests of $build_dir left these in /tmp:" >&2
    echo "$left" >&2
    status=1
  fi
  rm -rf "$scratch"
  return "$status"
}

PLAIN_DIR="${OXA_PLAIN_BUILD_DIR:-build}"
cmake -S . -B "$PLAIN_DIR" -DCMAKE_BUILD_TYPE=Release
cmake --build "$PLAIN_DIR" -j"$jobs"
run_tests "$PLAIN_DIR"

BUILD_DIR="${OXA_TEST_BUILD_DIR:-build-test}"
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXA_SANITIZE=ON
cmake --build "$BUILD_DIR" -j"$jobs"
run_tests "$BUILD_DIR"

# Builds only the library and the thread test program, and runs only that
# program's tests, chosen by their label (the program's name): not the install
# test, nor the placeholders that ctest keeps for the programs not built. A
# report stops the program at once with exit code 66, which fails its test; a
# lock-order report shows the stacks of both locks.
TSAN_DIR="${OXA_TSAN_BUILD_DIR:-build-tsan}"
cmake -S . -B "$TSAN_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXA_SANITIZE_THREAD=ON \
  -DOXA_BUILD_PYTHON=OFF -DOXA_BUILD_BENCH=OFF -DOXA_BUILD_EXAMPLES=OFF
cmake --build "$TSAN_DIR" -j"$jobs" --target thread_safety_test
TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1" \
  run_tests "$TSAN_DIR" -L '^thread_safety_test$'
