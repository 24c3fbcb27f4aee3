#!/usr/bin/env bash
# Installs what the build needs on a Debian machine, and any further packages named as arguments,
# skipping what is already there.
#   bash scripts/setup.sh [PACKAGE...]
set -euo pipefail

packages=("$@" cmake make g++ pkg-config libsodium-dev libicu-dev libgtest-dev libgmock-dev
          libbenchmark-dev nlohmann-json3-dev libpng-dev clang-16 libfuzzer-16-dev
          libclang-rt-16-dev python3 debootstrap unicode-data
          g++-mingw-w64-x86-64-posix wine64 wine dpkg-dev autoconf automake libtool xz-utils)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Windows build compiles libsodium from Debian's own source package, so apt needs a source
# entry for the release the machine runs. It is a file of our own, left beside the machine's;
# without it the Windows build reports itself skipped.
if ! apt-cache showsrc libsodium >/dev/null 2>&1; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  echo "adding Debian's $codename sources to apt"
  $sudo tee /etc/apt/sources.list.d/client-ext-deb-src.sources >/dev/null <<END
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
END
  $sudo apt-get update -q || echo "apt could not read the sources of $codename"
fi
