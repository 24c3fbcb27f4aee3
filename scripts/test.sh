#!/usr/bin/env bash
# Builds and runs every test three ways: libFuzzer targets for a short run (clang, sanitizers),
# a normal build, and an AddressSanitizer + UndefinedBehaviorSanitizer build; then cross-builds
# the Windows DLLs and runs the Windows tests under Wine (scripts/build_windows.sh), and makes the
# addon zip and plays it on bare systems (scripts/package.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()

run_build() {  # name, extra cmake arguments...
  local name=$1; shift
  echo "=== $name build ==="
  cmake -S . -B "build/$name" "$@" >/dev/null &&
    cmake --build "build/$name" -j "$jobs" &&
    (cd "build/$name" && ctest --output-on-failure -j "$jobs") || failed+=("$name")
}

run_build fuzz -DCLIENT_EXT_FUZZ=ON -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
run_build normal -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_build sanitize -DCLIENT_EXT_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DCLIENT_EXT_BENCH=OFF

# The Windows tests play against the normal build's dev server.
JOBS=$jobs CLIENT_EXT_DEV_SERVER="$PWD/build/normal/tools/dev-server/dev-server" \
  bash scripts/build_windows.sh test
windows=$?
((windows == 0 || windows == 77)) || failed+=(windows)  # 77: the script said why

# The zip a game ships, played as a game gets it: unzipped into fresh projects on bare systems.
# It holds the Windows DLLs, so it is made only where they could be built.
if ((windows == 0)); then
  if JOBS=$jobs bash scripts/package.sh; then
    zip=$(ls "$PWD"/build/package/client_ext-addon-*.zip)
    (cd build/normal && CLIENT_EXT_PACKAGE="$zip" ctest --output-on-failure -R '^shipped_session') ||
      failed+=(package)
  else
    failed+=(package)
  fi
else
  echo "package: skipped: the Windows DLLs it holds could not be built here"
fi

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
