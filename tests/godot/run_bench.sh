#!/bin/sh
# run_bench.sh BUILD_DIR
#
# The engine benchmark of the test project (project/bench.gd): copies the project with the addon
# of BUILD_DIR into BUILD_DIR/godot-bench, starts BUILD_DIR's dev server with --busy on a free
# port, runs the engine headless with --bench, and stops the server. The engine is found as the
# engine tests find it: GODOT, else godot on the PATH, else ../shared/engine/godot. With TRACE=1
# the engine runs under `perf trace -s`, and the socket calls of each thread are printed after the
# figures (their count and time; divide by the frames the benchmark prints). Tracing slows every
# system call a little, so the figures of a traced run are not the ones to quote.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_bench.sh BUILD_DIR}" && pwd)
godot=${GODOT:-$(command -v godot || echo "$here/../../../shared/engine/godot")}
[ -x "$godot" ] || { echo "run_bench.sh: no engine at $godot (set GODOT)" >&2; exit 1; }

work="$build/godot-bench"
rm -rf "$work"
mkdir -p "$work/project/addons"
cp -R "$here/project/." "$work/project/"
cp -R "$build/addons/client_ext" "$work/project/addons/"

"$build/tools/dev-server/dev-server" --busy --port 0 >"$work/server.log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true' EXIT
address=""
for _ in $(seq 50); do
  address=$(sed -n 's/^listening on //p' "$work/server.log")
  [ -n "$address" ] && break
  sleep 0.1
done
[ -n "$address" ] || { echo "run_bench.sh: the dev server did not start" >&2; exit 1; }

trace=""
if [ "${TRACE:-0}" = 1 ]; then
  command -v perf >/dev/null || { echo "run_bench.sh: TRACE=1 needs perf" >&2; exit 1; }
  trace="perf trace -s -o $work/syscalls.txt --"
fi
XDG_CONFIG_HOME="$work/home" XDG_DATA_HOME="$work/home" XDG_CACHE_HOME="$work/home" \
  $trace "$godot" --headless --path "$work/project" -- --bench --server "$address"
if [ -n "$trace" ]; then
  echo "socket calls by thread (msec):"
  grep -E '^ .*\([0-9]+\), [0-9]+ events|^ +(recvmmsg|sendmmsg|recvfrom|sendto|recvmsg|sendmsg) ' \
    "$work/syscalls.txt" | grep -B1 -E 'mmsg|sendto|recvfrom|msg ' | grep -v '^--$'
fi
