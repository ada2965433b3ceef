#!/usr/bin/env bash
# Whole-process time of one graph of 32767 samples written to PNG: the plot
# module (through plot_probe, loaded as the command line loads it) against
# gnuplot's png terminal plotting the same data, measured with hyperfine.
#
#   bench/plot_vs_gnuplot.sh [BUILD_DIR] [RUNS]      # build-bench and 60 by default
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build-bench}")
runs=${2:-60}
probe=$build/bench/plot_probe
module=$build/plot/decayfit-plot.so
for file in "$probe" "$module"; do
    [ -e "$file" ] || { echo "missing $file: build plot_probe in $build first" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$probe" --write-data "$work/data.txt"
cd "$work"

gnuplot_script="set terminal png size 1200,800; set output 'gnuplot.png'; set logscale y; \
plot 'data.txt' using 1:2 with points, 3200*exp(-0.693*x/83) with lines"
hyperfine --shell=none --warmup 5 --runs "$runs" --export-json times.json \
    --command-name decayfit "$probe $module data.txt decayfit.png" \
    --command-name gnuplot "gnuplot -e \"$gnuplot_script\""

python3 - <<'SCRIPT'
import json, statistics
results = json.load(open("times.json"))["results"]
for r in results:
    times = sorted(r["times"])
    print(f"{r['command']:>9}: median {statistics.median(times) * 1000:6.1f} ms, "
          f"min {times[0] * 1000:6.1f} ms, max {times[-1] * 1000:6.1f} ms")
medians = {r["command"]: statistics.median(r["times"]) for r in results}
print(f"decayfit / gnuplot: {medians['decayfit'] / medians['gnuplot']:.2f}")
SCRIPT
uptime
