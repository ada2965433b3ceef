#!/usr/bin/env bash
# A teacher's batch as a whole process: 200 student files (the tests'
# generator, tests/cli/student_batch.py, fixed seed) fitted to CSV, with
# --expect and --summary-plot PNG, against the same batch without the new
# options; --expect alone and the summary as SVG beside them. Hyperfine runs
# the commands in rounds, their order turned every round, and the medians of
# all rounds are compared, so that a change of the machine's load falls on all.
#
#   bench/batch_bench.sh [BUILD_DIR] [ROUNDS]   # build-bench, 15 by default
#
# Needs hyperfine (scripts/deps.sh installs it).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build-bench}")
rounds=${2:-15}
decayfit=$build/bin/decayfit
generator=$(pwd)/tests/cli/student_batch.py
[ -x "$decayfit" ] || { echo "missing $decayfit: build decayfit in $build first" >&2; exit 2; }
command -v hyperfine > /dev/null || { echo "missing hyperfine: apt-get install hyperfine" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 "$generator" --write batch
files=$(cd batch && ls student_*.txt | sed 's|^|batch/|' | tr '\n' ' ')
# No display, no platform: the picture is drawn offscreen.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

names=(plain expect expect+png expect+svg)
commands=(
    "$decayfit --fit $files --format csv"
    "$decayfit --fit $files --format csv --expect 13.1"
    "$decayfit --fit $files --format csv --expect 13.1 --summary-plot class.png"
    "$decayfit --fit $files --format csv --expect 13.1 --summary-plot class.svg"
)
for ((round = 0; round < rounds; round++)); do
    arguments=()
    for ((k = 0; k < ${#names[@]}; k++)); do
        # Each round starts at another command.
        i=$(((k + round) % ${#names[@]}))
        arguments+=(--command-name "${names[i]}" "${commands[i]}")
    done
    # The batch has files that fail (exit status 1) on purpose.
    hyperfine --shell=none --ignore-failure --warmup 1 --runs 3 --style none \
        --export-json "round-$round.json" "${arguments[@]}" > /dev/null 2>> hyperfine.log
done

python3 - "$rounds" <<'SCRIPT'
import json, statistics, sys
times = {}
for k in range(int(sys.argv[1])):
    for result in json.load(open(f"round-{k}.json"))["results"]:
        times.setdefault(result["command"], []).extend(result["times"])
plain = statistics.median(times["plain"])
for name, values in times.items():
    median = statistics.median(values)
    print(f"{name:>11}: median {median * 1000:6.1f} ms (min {min(values) * 1000:.1f}, "
          f"max {max(values) * 1000:.1f}, {len(values)} runs), {median / plain:.2f} times plain")
SCRIPT
uptime
