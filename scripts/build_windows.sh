#!/usr/bin/env bash
# Cross-builds the extension for Windows x86_64 with Debian's MinGW-w64 (POSIX threads):
#   build/windows-release/addons/client_ext/bin/client_ext.dll   optimised, its debug information
#                                        stripped into build/windows-release/client_ext.dll.debug
#   build/windows-debug/addons/client_ext/bin/client_ext.dll     symbols and assertions kept
# libsodium is built once from Debian's own source package and kept in ${TMPDIR}.
#   bash scripts/build_windows.sh          the two DLLs
#   bash scripts/build_windows.sh test     also the Windows test programs, run under Wine by CTest
#   bash scripts/build_windows.sh dlls|test CMAKE_OPTION...   e.g. -DCLIENT_EXT_TOKEN_KEY=...
# Exits 77 with one line of why when the machine cannot cross-build.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=dlls
if [ "${1:-}" = dlls ] || [ "${1:-}" = test ]; then
  mode=$1
  shift
fi
cmake_options=("$@")
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32

bash scripts/setup.sh >&2
if ! command -v $host-g++-posix >/dev/null; then
  echo "windows: skipped: no $host-g++-posix (package g++-mingw-w64-x86-64-posix)"
  exit 77
fi

# libsodium for the target, static only, from the source package apt would install now; kept
# between runs and clones in ${TMPDIR}, keyed by the source version and the compiler's.
build_sodium() {
  local version compiler cache prefix work source
  version=$(apt-get source --print-uris -qq libsodium |
            sed -n "s/.* libsodium_\(.*\)\.dsc .*/\1/p")
  if [ -z "$version" ]; then
    echo "windows: skipped: apt has no source package of libsodium" >&2
    exit 77
  fi
  compiler=$($host-gcc-posix -dumpversion)
  cache=${TMPDIR:-/tmp}/client_ext-windows-deps
  prefix=$cache/libsodium-$version-mingw-$compiler
  mkdir -p "$cache"
  exec 8>"$prefix.lock"
  flock 8  # another build may be making it right now
  if [ ! -f "$prefix/lib/libsodium.a" ]; then
    work=$(mktemp -d "$cache/source.XXXXXX")
    (cd "$work" && apt-get source -qq "libsodium=$version" >&2)
    source=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name 'libsodium-*' | head -n 1)
    # The source package carries configure.ac only, as Debian's own build regenerates the rest.
    # No stack protector: MinGW's needs libssp, a DLL the player's machine lacks.
    (cd "$source" && autoreconf -fi &&
       ./configure --host=$host CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib CFLAGS=-O2 \
                   --prefix="$prefix" --disable-shared --enable-static --disable-ssp \
                   --disable-dependency-tracking &&
       make -j "$jobs" && make install) >"$work.log" 2>&1 ||
      { echo "building libsodium for $host failed; see $work.log" >&2; exit 1; }
    rm -rf "$work" "$work.log"
  fi
  exec 8>&-
  echo "$prefix"
}

sodium=$(build_sodium)
echo "libsodium for $host: $sodium"

# The Linux dev server the Windows tests play against, from the normal build.
linux_dev_server() {
  if [ -x "${CLIENT_EXT_DEV_SERVER:-}" ]; then
    echo "$CLIENT_EXT_DEV_SERVER"
    return
  fi
  [ -f build/normal/CMakeCache.txt ] || cmake -S . -B build/normal >&2
  cmake --build build/normal -j "$jobs" --target dev-server >&2
  echo "$root/build/normal/tools/dev-server/dev-server"
}

build() {  # name, build type
  local dir=build/windows-$1 options=()
  [ "$mode" = test ] && options+=("-DCLIENT_EXT_DEV_SERVER=$dev_server")
  echo "=== windows $1 build ==="
  cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCLIENT_EXT_WINDOWS_PREFIX="$sodium" -DCMAKE_BUILD_TYPE="$2" "${options[@]}" \
        "${cmake_options[@]}" >/dev/null
  if [ "$mode" = test ]; then
    cmake --build "$dir" -j "$jobs"
  else
    cmake --build "$dir" -j "$jobs" --target client_ext
  fi
}

# The release DLL ships without its debug information, which stays beside the build for crash
# reports; the DLL names it, so a debugger finds it. A DLL linked again still has it.
strip_release() {
  local dll=build/windows-release/addons/client_ext/bin/client_ext.dll
  local symbols=build/windows-release/client_ext.dll.debug
  $host-objdump -h "$dll" | grep -q '\.debug_info' || return 0
  $host-objcopy --only-keep-debug "$dll" "$symbols"
  $host-strip --strip-all "$dll"
  (cd "$(dirname "$symbols")" && $host-objcopy --add-gnu-debuglink="$(basename "$symbols")" \
                                    "$root/$dll")
}

[ "$mode" = test ] && dev_server=$(linux_dev_server)
build release RelWithDebInfo
strip_release
build debug Debug
for dir in release debug; do
  dll=build/windows-$dir/addons/client_ext/bin/client_ext.dll
  echo "$dll: $(stat -c %s "$dll") bytes, imports:" \
       $($host-objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr '\n' ' ')
done

if [ "$mode" = test ]; then
  status=0
  for dir in release debug; do
    echo "=== windows $dir tests (under Wine) ==="
    (cd build/windows-$dir && ctest --output-on-failure -j "$jobs") || status=1
  done
  exit $status
fi
