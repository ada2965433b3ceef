#!/usr/bin/env bash
# Whole-process timings of the command-line mode on the benchmarks'
# 32767-sample file, in interleaved pairs (bench/interleaved_pairs.py, medians):
#   - decayfit --fit FILE (table and statistics, output to /dev/null) against
#     plain_fit, the plain C++ baseline (bench/plain_fit.h);
#   - decayfit --fit FILE --plot PNG against gnuplot's png terminal plotting
#     the same file with a logarithmic y axis and the law as a line.
#
#   bench/command_line_bench.sh [BUILD_DIR] [RUNS]   # build-bench, 40 pairs by default
#
# The --plot timing needs gnuplot (Debian's gnuplot-nox, for this script
# only); without it the script times --fit and ends with status 2.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build-bench}")
runs=${2:-40}
decayfit=$build/bin/decayfit
plain=$build/bench/plain_fit
for file in "$decayfit" "$plain"; do
    [ -x "$file" ] || { echo "missing $file: build decayfit and plain_fit in $build first" >&2; exit 2; }
done
pairs=$(realpath bench/interleaved_pairs.py)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$plain" --write samples.txt
# The window's environment is not needed: no display, no platform.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

python3 "$pairs" --runs "$runs" --warmup 5 \
    "decayfit --fit" "$decayfit --fit samples.txt" plain_fit "$plain samples.txt"

if ! command -v gnuplot > /dev/null; then
    echo "missing gnuplot (apt-get install gnuplot-nox): --plot not timed" >&2
    exit 2
fi
gnuplot_script="set terminal png size 1200,800; set output 'gnuplot.png'; \
set datafile separator ','; set logscale y; \
plot 'samples.txt' every ::1 using 1:2 with points, 40000*exp(-0.693*x/2500) with lines"
python3 "$pairs" --runs "$runs" --warmup 3 \
    "decayfit --plot" "$decayfit --fit samples.txt --plot decayfit.png" \
    gnuplot "gnuplot -e \"$gnuplot_script\""
