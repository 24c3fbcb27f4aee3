#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, and any further packages named as arguments,
# skipping what is already there.
#   bash scripts/setup.sh [PACKAGE...]
set -euo pipefail

packages=("$@" cmake make g++ pkg-config libsodium-dev libicu-dev libgtest-dev libgmock-dev
          libbenchmark-dev nlohmann-json3-dev libpng-dev clang-16 libfuzzer-16-dev
          libclang-rt-16-dev python3 debootstrap xz-utils)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
