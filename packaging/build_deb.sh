#!/usr/bin/env bash
# Builds the release package in a build tree of its own, with the hardening
# flags and without tests, benchmarks or sanitizers, and checks it with
# lintian (any error or warning fails) and its installed tree with
# appstreamcli.
#
#   packaging/build_deb.sh [build-dir]       # default: build-deb/
#
# The package is left in the build tree as decayfit_<version>_<arch>.deb.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build-deb}

cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DDECAYFIT_HARDENING=ON -DDECAYFIT_BUILD_UI=ON -DDECAYFIT_BUILD_TESTS=OFF \
    -DDECAYFIT_BUILD_BENCH=OFF -DDECAYFIT_BUILD_FUZZ=OFF -DDECAYFIT_SANITIZE=OFF
cmake --build "$build"
rm -f "$build"/decayfit_*.deb
(cd "$build" && cpack -G DEB)

debs=("$build"/decayfit_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "expected one package in $build, found: ${debs[*]}" >&2
    exit 1
fi
echo "package: ${debs[0]}"
# Infos, pedantic notes and overridden tags are shown, so that they are
# seen, but do not fail.
lintian --fail-on error,warning --display-info --pedantic --show-overrides "${debs[0]}"
echo "lintian: no errors, no warnings"

# A graph's texts need a font, and no library the program links brings one.
depends=$(dpkg-deb -f "${debs[0]}" Depends)
if [[ ! ",$depends," =~ ,\ *fonts-dejavu-core[\ ,] ]]; then
    echo "the package does not depend on fonts-dejavu-core: $depends" >&2
    exit 1
fi

# The installed tree as a software centre sees it: the AppStream data, the
# desktop entry it launches and the icon, together.
if command -v appstreamcli >/dev/null; then
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "${debs[0]}" "$root"
    appstreamcli validate-tree --no-net --strict --pedantic "$root"
fi
