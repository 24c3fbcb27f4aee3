#!/usr/bin/env bash
# The main job: build, load the extension through the host and show what NetClient answers.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/normal -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/normal -j "$(nproc)" --target client_ext engine-host
exec build/normal/tools/engine-host/engine-host build/normal/client_ext/client_ext.extension \
  --script tools/engine-host/demo.script
