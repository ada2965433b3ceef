#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz/ and runs each for a bounded time:
#
#   scripts/fuzz.sh [seconds] [libFuzzer options...]     # default 60 s each
#
# The run-time and fit libraries are built with clang and
# -fsanitize=fuzzer-no-link,address,undefined, the targets linked with
# -fsanitize=fuzzer,address,undefined. First every input of fuzz/corpus/ and
# fuzz/regressions/ runs once, at full length; then each target fuzzes for
# the given time, keeping new inputs in build-fuzz/corpus/<target>/ and any
# failing input in build-fuzz/artifacts/<target>/. Further options go to
# libFuzzer as they are, e.g. "-fork=4 -ignore_crashes=1" for a long run.
# Exits non-zero when any input crashes, leaks, trips a sanitizer, times out
# or violates a property.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
[ $# -gt 0 ] && shift
extra=("$@")
case "$seconds" in
    '' | *[!0-9]*) echo "usage: scripts/fuzz.sh [seconds] [libFuzzer options...]" >&2; exit 2 ;;
esac

build=build-fuzz
targets=(fuzz_calc fuzz_number_text fuzz_analysis fuzz_result_views fuzz_command_line)

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    -DDECAYFIT_BUILD_FUZZ=ON -DDECAYFIT_WERROR=ON -DDECAYFIT_BUILD_UI=OFF -DDECAYFIT_BUILD_TESTS=OFF \
    -DDECAYFIT_BUILD_BENCH=OFF
cmake --build "$build" --target "${targets[@]}"

export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

status=0
for target in "${targets[@]}"; do
    bin=$build/fuzz/$target
    work=$build/corpus/$target
    artifacts=$build/artifacts/$target
    mkdir -p "$work" "$build/logs"
    rm -rf "$artifacts"
    mkdir -p "$artifacts"

    # The seeds and the inputs that once failed, each run once as it is.
    inputs=()
    for dir in "fuzz/corpus/$target" "fuzz/regressions/$target"; do
        [ -d "$dir" ] && while IFS= read -r -d '' f; do inputs+=("$f"); done \
            < <(find "$dir" -type f -print0 | sort -z)
    done
    echo "== $target: ${#inputs[@]} seed and regression inputs"
    if [ ${#inputs[@]} -gt 0 ] \
        && ! "$bin" -timeout=10 -artifact_prefix="$artifacts/" "${inputs[@]}" \
            > "$build/logs/$target-replay.log" 2>&1; then
        tail -n 40 "$build/logs/$target-replay.log" >&2
        echo "== $target: a seed or regression input fails" >&2
        status=1
        continue
    fi

    if [ "$target" = fuzz_calc ]; then
        for f in samples/input_*.txt; do
            [ -f "$f" ] && cp "$f" "$work/"
        done
    fi
    dict=()
    [ -f "fuzz/$target.dict" ] && dict=(-dict="fuzz/$target.dict")

    echo "== $target: fuzzing for $seconds s"
    set +e
    "$bin" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "${dict[@]}" "${extra[@]}" \
        "$work" "fuzz/corpus/$target" > "$build/logs/$target.log" 2>&1
    rc=$?
    set -e
    grep -E '^#[0-9]+.*DONE|^#[0-9]+: cov' "$build/logs/$target.log" | tail -n 1 || true
    found=$(find "$artifacts" -type f | wc -l)
    if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
        grep -E -B 2 -A 30 'property violated|==ERROR|runtime error|SUMMARY' \
            "$build/logs/$target.log" | head -n 80 >&2 || true
        echo "== $target: FAILED (exit $rc, $found failing inputs in $artifacts)" >&2
        status=1
    else
        echo "== $target: no failure"
    fi
done
exit $status
