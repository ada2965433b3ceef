#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# in build-asan/ and runs every test there. Any sanitizer report, a leak
# included, fails its test and so the run. Extra arguments go to cmake, e.g.
#   scripts/sanitize.sh -DDECAYFIT_BUILD_UI=OFF
set -euo pipefail
cd "$(dirname "$0")/.."

root=$(pwd)
build=build-asan

# No strict_string_checks: libxkbcommon-x11 hands strndup() a buffer without a
# terminating NUL, which is legal and would end every run in a real X server.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
# Leaks count everywhere. Should a library of the system (Qt, fontconfig) ever
# keep caches until the process ends, scripts/lsan.supp names it, and only it.
if [ -f scripts/lsan.supp ]; then
    export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp:print_suppressions=0
fi
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDECAYFIT_SANITIZE=ON -DDECAYFIT_WERROR=ON -DDECAYFIT_BUILD_UI=ON -DDECAYFIT_BUILD_TESTS=ON \
    -DDECAYFIT_BUILD_BENCH=OFF -DDECAYFIT_BUILD_FUZZ=OFF "$@"
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
