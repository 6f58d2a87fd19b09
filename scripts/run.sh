#!/usr/bin/env bash
# Builds Brannoc and starts the desktop program. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh -DBRANNOC_BUILD_FUZZ=OFF >&2
exec build/src/brannoc "$@"
