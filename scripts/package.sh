#!/usr/bin/env bash
# Builds the Debian package build/brannoc_<version>_<arch>.deb (or in $BUILD_DIR) with
# CPack, then checks it: lintian must find no error, and the AppStream metainfo must be
# valid.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --package
build_dir="${BUILD_DIR:-build}"
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  BUILD_DIR="$build_dir" bash scripts/build.sh -DBRANNOC_BUILD_FUZZ=OFF
fi
cmake --build "$build_dir" --parallel "$(nproc)"
rm -f "$build_dir"/brannoc_*.deb
(cd "$build_dir" && cpack -G DEB)
deb=$(ls "$build_dir"/brannoc_*.deb)
appstreamcli validate --no-net data/*.metainfo.xml
lintian --fail-on error "$deb"
echo "Package: $deb"
