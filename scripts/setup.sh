#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (chromium for the match page's
# browser test, pkg-config for the decoder library's install test, lintian for the check of the
# Debian package), and those given as arguments. Safe to run
# again: packages already present are left alone and nothing is fetched when all of them are
# installed.
#   scripts/setup.sh [package...]
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config zlib1g-dev libboost-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev chromium lintian "$@")

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
fi
