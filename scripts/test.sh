#!/usr/bin/env bash
# Builds and runs every test three ways: libFuzzer targets for a short run (clang, sanitizers),
# a normal build, and an AddressSanitizer + UndefinedBehaviorSanitizer build; then cross-builds
# the Windows DLLs and runs the Windows tests under Wine (scripts/build_windows.sh).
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
case $? in
  0) ;;
  77) ;;  # the script said why
  *) failed+=(windows) ;;
esac

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
