#!/usr/bin/env bash
# Whole-process timing of a counting model on a 1000-sample file of two
# components over a background, in interleaved pairs (bench/interleaved_pairs.py,
# medians):
#   decayfit --fit FILE --model two --fit-background
# against counting_models_scipy.py, the same fit as a Python script makes it
# with scipy.optimize (L-BFGS-B on the Poisson negative log-likelihood with
# its gradient, errors from the Fisher information, each half-life's 95 %
# profile-likelihood interval).
#
#   bench/counting_models_bench.sh [BUILD_DIR] [RUNS]   # build-bench, 40 pairs by default
#
# Needs Debian's python3-numpy and python3-scipy (scripts/deps.sh installs
# them) for /usr/bin/python3, or PYTHON set to a Python that has them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build-bench}")
runs=${2:-40}
decayfit=$build/bin/decayfit
python=${PYTHON:-/usr/bin/python3}
script=$(realpath bench/counting_models_scipy.py)
[ -x "$decayfit" ] || { echo "missing $decayfit: build decayfit in $build first" >&2; exit 2; }
pairs=$(realpath bench/interleaved_pairs.py)
"$python" -c "import numpy, scipy" 2> /dev/null \
    || { echo "$python lacks numpy or scipy: apt-get install python3-numpy python3-scipy" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$python" "$script" --write silver.txt
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# Both fit the same file to the same figures; shown once, to be compared by eye.
"$decayfit" --fit silver.txt --model two --fit-background | grep -E '^ +(компонента|фон B)'
"$python" "$script" silver.txt

"$python" "$pairs" --runs "$runs" --warmup 3 \
    "decayfit --model two" "$decayfit --fit silver.txt --model two --fit-background" \
    scipy.optimize "$python $script silver.txt"
echo "goal: decayfit at most 0.1 times scipy.optimize"
