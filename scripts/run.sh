#!/usr/bin/env bash
# The main job: build the client and the dev server, start the server on a free port on
# loopback and play against it. On a terminal the game is played with the keyboard; otherwise a
# scripted session prints what it sees. Arguments go to play (for example --seconds 5).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/normal
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target client_ext engine-host dev-server play

log="$build/dev-server.log"
"$build/tools/dev-server/dev-server" --port 0 >"$log" 2>&1 &
server=$!
stop_server() {
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# The server's first line says where it listens: "listening on 127.0.0.1:PORT".
address=""
for _ in $(seq 100); do
  address=$(sed -n 's/^listening on //p' "$log" | head -n 1)
  [ -n "$address" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    cat "$log" >&2
    echo "run.sh: the dev server did not start" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "run.sh: the dev server did not say where it listens" >&2
  exit 1
fi
echo "dev server listening on $address (log in $log)"

status=0
"$build/tools/play/play" --server "$address" "$@" || status=$?
exit "$status"
