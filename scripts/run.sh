#!/usr/bin/env bash
# Installs what is missing, builds Korvane (the program and what it loads beside itself: its
# resources and the headset's audio library; nothing else of the tree) in build/ and starts it.
# The configuration and the build say what they do as they go; a first build compiles about 190
# files, later runs only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target korvane -j"$(nproc)"
exec ./build/app/korvane
