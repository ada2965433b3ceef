#!/usr/bin/env bash
# Whole-process timing of a counting model on a 1000-sample file of two
# components over a background, side by side in one run (hyperfine, medians):
#   decayfit --fit FILE --model two --fit-background
# against counting_models_scipy.py, the same fit as a Python script makes it
# with scipy.optimize (L-BFGS-B on the Poisson negative log-likelihood with
# its gradient, errors from the Fisher information, each half-life's 95 %
# profile-likelihood interval).
#
#   bench/counting_models_bench.sh [BUILD_DIR] [RUNS]   # build-bench, 40 by default
#
# Needs hyperfine and Debian's python3-numpy and python3-scipy (scripts/deps.sh
# installs them) for /usr/bin/python3, or PYTHON set to a Python that has them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build-bench}")
runs=${2:-40}
decayfit=$build/bin/decayfit
python=${PYTHON:-/usr/bin/python3}
script=$(realpath bench/counting_models_scipy.py)
[ -x "$decayfit" ] || { echo "missing $decayfit: build decayfit in $build first" >&2; exit 2; }
command -v hyperfine > /dev/null || { echo "missing hyperfine: apt-get install hyperfine" >&2; exit 2; }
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

hyperfine --shell=none --warmup 3 --runs "$runs" --export-json models.json \
    --command-name "decayfit --model two" "$decayfit --fit silver.txt --model two --fit-background" \
    --command-name "scipy.optimize" "$python $script silver.txt"

"$python" - <<'SCRIPT'
import json, statistics
results = {r["command"]: r for r in json.load(open("models.json"))["results"]}
for command in ("decayfit --model two", "scipy.optimize"):
    times = sorted(results[command]["times"])
    print(f"{command:>20}: median {statistics.median(times) * 1000:7.1f} ms "
          f"(min {times[0] * 1000:.1f}, max {times[-1] * 1000:.1f})")
ratio = (statistics.median(results["decayfit --model two"]["times"])
         / statistics.median(results["scipy.optimize"]["times"]))
print(f"decayfit / scipy.optimize: {ratio:.3f} (goal: at most 0.1)")
SCRIPT
uptime
