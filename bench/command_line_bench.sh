#!/usr/bin/env bash
# Whole-process timings of the command-line mode on the benchmarks'
# 32767-sample file, side by side in one run (hyperfine, medians):
#   - decayfit --fit FILE (table and statistics, output to /dev/null) against
#     plain_fit, the plain C++ baseline (bench/plain_fit.h);
#   - decayfit --fit FILE --plot PNG against gnuplot's png terminal plotting
#     the same file with a logarithmic y axis and the law as a line.
#
#   bench/command_line_bench.sh [BUILD_DIR] [RUNS]   # build-bench, 40 by default
#
# Needs hyperfine (scripts/deps.sh installs it) and gnuplot (Debian's
# gnuplot-nox, for this script only).
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build-bench}")
runs=${2:-40}
decayfit=$build/bin/decayfit
plain=$build/bench/plain_fit
for file in "$decayfit" "$plain"; do
    [ -x "$file" ] || { echo "missing $file: build decayfit and plain_fit in $build first" >&2; exit 2; }
done
for tool in hyperfine:hyperfine gnuplot:gnuplot-nox; do
    command -v "${tool%%:*}" > /dev/null \
        || { echo "missing ${tool%%:*}: apt-get install ${tool#*:}" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$plain" --write samples.txt
# The window's environment is not needed: no display, no platform.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

hyperfine --shell=none --warmup 5 --runs "$runs" --export-json fit.json \
    --command-name "decayfit --fit" "$decayfit --fit samples.txt" \
    --command-name plain_fit "$plain samples.txt"

gnuplot_script="set terminal png size 1200,800; set output 'gnuplot.png'; \
set datafile separator ','; set logscale y; \
plot 'samples.txt' every ::1 using 1:2 with points, 40000*exp(-0.693*x/2500) with lines"
hyperfine --shell=none --warmup 3 --runs "$runs" --export-json plot.json \
    --command-name "decayfit --plot" "$decayfit --fit samples.txt --plot decayfit.png" \
    --command-name gnuplot "gnuplot -e \"$gnuplot_script\""

python3 - <<'SCRIPT'
import json, statistics
for name, a, b in (("fit", "decayfit --fit", "plain_fit"), ("plot", "decayfit --plot", "gnuplot")):
    results = {r["command"]: r for r in json.load(open(name + ".json"))["results"]}
    for command in (a, b):
        times = sorted(results[command]["times"])
        print(f"{command:>16}: median {statistics.median(times) * 1000:6.1f} ms "
              f"(min {times[0] * 1000:.1f}, max {times[-1] * 1000:.1f})")
    ratio = statistics.median(results[a]["times"]) / statistics.median(results[b]["times"])
    print(f"{a} / {b}: {ratio:.2f}")
SCRIPT
uptime
