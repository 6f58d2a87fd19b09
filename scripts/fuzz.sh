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
# The harnesses are built not to recover from a sanitizer report; the options say the same,
# so that no report can end as a clean run.
export ASAN_OPTIONS="halt_on_error=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
artifacts="build-fuzz/findings"
mkdir -p "$artifacts"
for harness in build-fuzz/fuzz/fuzz_*; do
  [ -x "$harness" ] || continue
  name="$(basename "$harness")"
  options=()
  case "$name" in
    # Text conversion and DAT reading must stay linear in the input: inputs up to 1 MiB,
    # and an input that takes half a minute is a finding.
    fuzz_dat_cp1252_fuzz|fuzz_dat_import_fuzz) options=(-max_len=1048576 -timeout=30) ;;
  esac
  # A harness may bring a dictionary of its format's tokens: fuzz/<name>.dict.
  dict="fuzz/${name#fuzz_}.dict"
  [ -f "$dict" ] && options+=(-dict="$dict")
  # A harness may bring seed inputs: fuzz/seeds/<name>/, copied so that the run's own finds
  # stay in the build folder.
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds="fuzz/seeds/${name#fuzz_}"
  [ -d "$seeds" ] && cp -f "$seeds"/* "$corpus"/
  echo "== $name for ${seconds}s"
  "$harness" "$corpus" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "${options[@]}" 2>&1 | tail -n 4
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "$name: finding saved in $artifacts"; exit 1; }
done
