#!/usr/bin/env bash
# Static checks of the project's own sources in runtime/, fit/, ui/ and plot/:
# clang-tidy (.clang-tidy, with the compile commands of build-tidy/), cppcheck,
# and clang-format (.clang-format; fuzz/ too). Every check runs; the script
# exits non-zero when any of them finds something.
set -euo pipefail
cd "$(dirname "$0")/.."

root=$(pwd)
build=build-tidy
jobs=$(nproc)
status=0

mapfile -t sources < <(find runtime fit ui plot cli -maxdepth 2 -type f -name '*.cpp' | sort)
mapfile -t formatted < <(find runtime fit ui plot cli fuzz -maxdepth 2 -type f \( -name '*.cpp' -o -name '*.h' \) | sort)

echo "== clang-tidy"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
    -DDECAYFIT_BUILD_TESTS=OFF -DDECAYFIT_BUILD_BENCH=OFF -DDECAYFIT_BUILD_FUZZ=OFF > /dev/null
# Files that Qt's code generators make, should a source include one.
mapfile -t generated < <(ninja -C "$build" -t targets all | sed -n 's/^\([^:]*_autogen\): .*/\1/p')
[ ${#generated[@]} -gt 0 ] && cmake --build "$build" --target "${generated[@]}" > /dev/null
set +e
run-clang-tidy -p "$build" -quiet -j "$jobs" "${sources[@]/#/$root/}" > "$build/clang-tidy.log" 2>&1
rc=$?
set -e
sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" \
    | grep -vE '^(clang-tidy|[0-9]+ warnings? generated|Suppressed [0-9]+ warnings|Use -header-filter)' \
    || true
[ $rc -eq 0 ] || { echo "== clang-tidy: findings" >&2; status=1; }

echo "== cppcheck"
if ! cppcheck --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
        --std=c++20 --library=qt --quiet -j "$jobs" -I runtime -I fit -I ui -I . \
        --suppress=missingIncludeSystem "${sources[@]}"; then
    echo "== cppcheck: findings" >&2
    status=1
fi

echo "== clang-format"
if ! clang-format --dry-run --Werror "${formatted[@]}"; then
    echo "== clang-format: files that differ from .clang-format" >&2
    status=1
fi

[ $status -eq 0 ] && echo "== static checks: clean"
exit $status
