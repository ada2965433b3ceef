#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in work/, a
# git-ignored folder that holds copies of the two sample files; res.txt
# appears there.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
. scripts/runtime_folder.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target decayfit

mkdir -p work
for f in input_ba.txt input_p.txt; do
    [ -e "work/$f" ] || cp "samples/$f" "work/$f"
done
cd work
exec ../build/bin/decayfit
