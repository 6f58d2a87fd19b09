#!/usr/bin/env bash
# Installs what building, running and testing Brannoc needs on Debian 12; with --package
# also what building and checking its Debian package needs.
# Run as root, or as a user who may use sudo.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  libarchive-dev
  libexpat1-dev libxml2-utils
  libabsl-dev libxxhash-dev
  libssl-dev nettle-dev
  libsndfile1-dev libpng-dev tidy
  libz80ex-dev
  clang libclang-rt-14-dev
  xvfb xauth fonts-dejavu-core
)
if [ "${1:-}" = "--package" ]; then
  packages+=(dpkg-dev file lintian appstream man-db)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
