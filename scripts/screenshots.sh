#!/usr/bin/env bash
# The README's pictures: builds the extension and the dev server, starts the server on a free
# loopback port, plays the demo's scripted session under a virtual X display with the rendering
# engine (OpenGL), and saves the login screen, the town, the character panel and a fight into
# build/screenshots/; then a second, short session against a dev server that starts characters at
# level 12 saves the skill tree of a class with its points spent. Copy them to docs/screenshots/
# once they look right.
#   GODOT_EDITOR=/path/to/godot-editor bash scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
# With the virtual display and Mesa's software OpenGL, which only the pictures need.
bash scripts/setup.sh xvfb xauth libgl1-mesa-dri
# The same search as the engine tests': GODOT_EDITOR, the PATH, then beside the repository.
editor=${GODOT_EDITOR:-$(command -v godot-editor || echo "$root/../shared/engine/godot-editor")}
[ -x "$editor" ] || { echo "screenshots.sh: no engine at $editor (set GODOT_EDITOR)" >&2; exit 1; }

build=${BUILD_DIR:-build/normal}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target client_ext dev-server

# The demo as committed plus this build's addon, in a folder of the build.
project="$build/screenshots-project"
rm -rf "$project"
mkdir -p "$project"
(cd demo && tar --exclude=./addons --exclude=./.godot -cf - .) | tar -xf - -C "$project"
mkdir -p "$project/.godot" "$project/addons"
cp demo/.godot/extension_list.cfg demo/.godot/global_script_class_cache.cfg demo/.godot/uid_cache.bin \
  "$project/.godot/"
cp -r "$build/addons/client_ext" "$project/addons/"

servers=()
trap 'for s in "${servers[@]}"; do kill "$s" 2>/dev/null || true; wait "$s" 2>/dev/null || true; done' EXIT
# Starts a dev server with the arguments given, on a free port; sets `address` to where it listens.
start_server() {
  local log="$build/screenshots-server-${#servers[@]}.log"
  "$build/tools/dev-server/dev-server" --port 0 "$@" >"$log" 2>&1 &
  servers+=($!)
  address=""
  for _ in $(seq 100); do
    address=$(sed -n 's/^listening on //p' "$log" | head -n 1)
    [ -n "$address" ] && return
    sleep 0.1
  done
  cat "$log" >&2
  echo "screenshots.sh: the dev server did not start" >&2
  exit 1
}
play() {
  xvfb-run -a -s "-screen 0 1280x720x24" "$editor" --rendering-driver opengl3 --path "$project" \
    -- --server "$address" --password "picture-day" --pictures "$out" "$@"
}

out="$root/build/screenshots"
mkdir -p "$out"
rm -f "$out"/*.png
start_server
play --name Ada --seconds 20
start_server --start-level 12
play --name Wren --seconds 3 --picture skills
ls "$out"/login.png "$out"/town.png "$out"/character.png "$out"/fight.png "$out"/skills.png
