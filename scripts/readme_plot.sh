#!/usr/bin/env bash
# Draws docs/input_ba.png, the graph of samples/input_ba.txt that the README
# shows, with the program itself (decayfit --fit --plot), without a display.
# The sample's times are minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build --target decayfit > /dev/null
mkdir -p docs
cd samples
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
    ../build/bin/decayfit --fit input_ba.txt --time-unit мин --plot ../docs/input_ba.png > /dev/null
echo "docs/input_ba.png"
