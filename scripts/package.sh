#!/usr/bin/env bash
# Builds the addon a game ships and writes build/package/client_ext-addon-VERSION.zip, holding
# addons/client_ext/ and nothing else:
#   client_ext.gdextension    names the four libraries by the engine's feature tags
#   bin/                      Linux and Windows x86_64, each in a debug and a release form
#   icons/                    NetClient's icon in the editor
#   LICENSE, THIRD_PARTY_NOTICES.txt
# The release libraries ship without their debug information; it stays in build/package/debug/
# for crash reports, named by the libraries' debug links. Ends with each library's size, what it
# needs and the newest glibc it needs, and fails if a library needs more than the C library (or
# Windows' own DLLs), or a release library is larger than 3 MiB.
#
#   bash scripts/package.sh [CMAKE_OPTION...]   e.g. -DCLIENT_EXT_TOKEN_KEY=..., for all four builds
#
# The version is the project's (project(... VERSION) in CMakeLists.txt). Linux builds go to
# build/linux-release (Release) and build/linux-debug (Debug); scripts/build_windows.sh makes the
# Windows ones in build/windows-release and build/windows-debug.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
release_limit=$((3 * 1024 * 1024))

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

[ -f scripts/build_windows.sh ] ||
  fail "scripts/build_windows.sh is missing: the Windows libraries are built by it"
bash scripts/setup.sh

version=$(sed -n 's/^project(client_ext VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project(client_ext VERSION ...) in CMakeLists.txt"

build_linux() {  # name, build type, cmake options...
  local name=$1 type=$2
  shift 2
  local dir=build/linux-$name
  echo "=== linux $name build ($type) ==="
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE="$type" -DCLIENT_EXT_BENCH=OFF "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" --target client_ext
}
build_linux release Release "$@"
build_linux debug Debug "$@"
JOBS=$jobs bash scripts/build_windows.sh dlls "$@" || fail "scripts/build_windows.sh failed"

# Every library must carry the same values as the game server's.
for setting in CLIENT_EXT_TOKEN_KEY CLIENT_EXT_LOGIN_KEY_PREFIX; do
  values=$(for dir in linux-release linux-debug windows-release windows-debug; do
             sed -n "s/^$setting:[A-Z]*=//p" "build/$dir/CMakeCache.txt" | tr 'A-F' 'a-f'
           done | sort -u | wc -l)
  [ "$values" -eq 1 ] ||
    fail "the four builds differ in $setting: configure each with the game server's value"
done

package=build/package
addon=$package/stage/addons/client_ext
rm -rf "$package/stage" "$package/debug"
mkdir -p "$addon/bin" "$package/debug"

linux_release=$addon/bin/libclient_ext.linux.template_release.x86_64.so
cp build/linux-release/addons/client_ext/bin/libclient_ext.so "$linux_release"
cp build/linux-debug/addons/client_ext/bin/libclient_ext.so \
   "$addon/bin/libclient_ext.linux.template_debug.x86_64.so"
cp build/windows-release/addons/client_ext/bin/client_ext.dll \
   "$addon/bin/client_ext.windows.template_release.x86_64.dll"
cp build/windows-debug/addons/client_ext/bin/client_ext.dll \
   "$addon/bin/client_ext.windows.template_debug.x86_64.dll"

# The release library's debug information goes beside the package, the library names it.
symbols=$package/debug/$(basename "$linux_release").debug
objcopy --only-keep-debug "$linux_release" "$symbols"
objcopy --strip-all "$linux_release"
(cd "$(dirname "$symbols")" &&
   objcopy --add-gnu-debuglink="$(basename "$symbols")" "$OLDPWD/$linux_release")
windows_symbols=build/windows-release/client_ext.dll.debug
[ ! -f "$windows_symbols" ] || cp "$windows_symbols" "$package/debug/"

# The engine's extension file: the build's configuration, with the four libraries.
{
  sed '/^\[libraries\]/,$d' build/linux-release/addons/client_ext/client_ext.gdextension
  echo "[libraries]"
  echo
  for tag in debug release; do
    echo "linux.$tag.x86_64 = \"bin/libclient_ext.linux.template_$tag.x86_64.so\""
  done
  for tag in debug release; do
    echo "windows.$tag.x86_64 = \"bin/client_ext.windows.template_$tag.x86_64.dll\""
  done
  echo
  sed -n '/^\[icons\]/,$p' build/linux-release/addons/client_ext/client_ext.gdextension
} >"$addon/client_ext.gdextension"
cp -r build/linux-release/addons/client_ext/icons "$addon/icons"
cp LICENSE "$addon/LICENSE"
cp packaging/THIRD_PARTY_NOTICES.txt "$addon/THIRD_PARTY_NOTICES.txt"

zip=$package/client_ext-addon-$version.zip
rm -f "$zip"
(cd "$package/stage" && python3 -m zipfile -c "../$(basename "$zip")" addons)
echo "=== $zip ==="
python3 -m zipfile -l "$zip"

echo "=== the libraries ==="
python3 scripts/library_needs.py report "$addon"/bin/*
python3 scripts/library_needs.py check "$addon"/bin/* >/dev/null ||
  fail "$(python3 scripts/library_needs.py check "$addon"/bin/*)"
for library in "$addon"/bin/*template_release*; do
  [ "$(stat -c %s "$library")" -le $release_limit ] ||
    fail "$(basename "$library") is larger than 3 MiB"
done
echo "written: $zip (debug information of the release libraries in $package/debug/)"
