#!/usr/bin/env bash
# Builds Brannoc and runs every test. With --sanitize, builds into build-asan/ with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the same tests there.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--sanitize" ]; then
  export BUILD_DIR=build-asan BUILD_TYPE=Debug
  bash scripts/build.sh -DBRANNOC_SANITIZE=ON -DBRANNOC_BUILD_BENCH=OFF -DBRANNOC_BUILD_FUZZ=OFF
  export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  export BUILD_DIR=build
  bash scripts/build.sh -DBRANNOC_BUILD_FUZZ=OFF
fi
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)"
