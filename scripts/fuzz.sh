#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang into build-fuzz/ and runs each for SECONDS
# (default 30) on fresh random input. A finding stops the run with a non-zero status.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
bash scripts/install-deps.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRANNOC_BUILD_FUZZ=ON -DBRANNOC_BUILD_GUI=OFF -DBUILD_TESTING=OFF -DBRANNOC_BUILD_BENCH=OFF
cmake --build build-fuzz --parallel "$(nproc)"
artifacts="build-fuzz/findings"
mkdir -p "$artifacts"
for harness in build-fuzz/fuzz/fuzz_*; do
  [ -x "$harness" ] || continue
  echo "== $(basename "$harness") for ${seconds}s"
  "$harness" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" 2>&1 | tail -n 4
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "$(basename "$harness"): finding saved in $artifacts"; exit 1; }
done
