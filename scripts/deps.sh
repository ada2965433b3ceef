#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# when they are missing. Root installs directly; anyone else through sudo.
#
# Names are asked of apt and dpkg, so that one list serves every release:
# "a|b" takes whichever is installed, else the first that apt can install
# (a name that only a newer package provides counts as installed with it);
# the compiler-rt is that of the clang that is or will be installed.
# apt's progress goes to a log that is shown only when the install fails.
set -euo pipefail

# What the build needs, and what its unit tests need besides, which the
# package build runs too: all of these are the package's Build-Depends
# (build-essential, the compiler among it, is implied there).
build=(
    build-essential cmake ninja-build "pkgconf|pkg-config"
    qt6-base-dev libgl-dev libxkbcommon-dev libxcb1-dev
    qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libpng-dev libfontconfig-dev
    libmpfr-dev libmd-dev libboost-math-dev libeigen3-dev nlohmann-json3-dev
)
unit_tests=(
    libgtest-dev libgmock-dev qt6-qpa-plugins fonts-dejavu-core
)
# The rest of the test suite: the program end to end (Python, in Xvfb, on
# AT-SPI), the statistics' references, the package's own files and the
# package build itself.
suite=(
    python3 python3-numpy python3-scipy python3-statsmodels
    xvfb xdotool imagemagick x11-utils at-spi2-core dbus python3-pyatspi
    desktop-file-utils appstream man-db bash-completion
    dpkg-dev debhelper lintian
    qt6-translations-l10n
)
# The benchmarks, the static checks, fuzzing, and the check on another release.
tools=(
    libbenchmark-dev hyperfine
    clang clang-tidy clang-format cppcheck
    mmdebstrap
)
packages=("${build[@]}" "${unit_tests[@]}" "${suite[@]}" "${tools[@]}")

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive

# Every name that an installed package has or provides, one a line.
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Provides}\n' 2>/dev/null |
    sed -n 's/^ii *//p' | sed -e 's/([^)]*)//g' -e 's/[ ,]\+/\n/g' | sed 's/:.*//' | sort -u)
is_installed() { grep -qxF "$1" <<<"$installed"; }

updated=false
update_once() {
    $updated && return 0
    "${sudo[@]}" apt-get update -qq
    updated=true
}

# Whether apt has a package of this name, or one that provides it.
apt_has() {
    update_once
    apt-cache show --no-all-versions "$1" >/dev/null 2>&1 ||
        apt-cache showpkg "$1" 2>/dev/null | sed -n '/^Reverse Provides:/,$p' | sed 1d | grep -q .
}

# The clang package's own version: clang-N, as dpkg has it installed or apt
# would install it; its sanitizer and libFuzzer run time is libclang-rt-N-dev,
# put in $runtime unless it is installed.
runtime=
clang_runtime() {
    local depends
    if is_installed clang; then
        depends=$(dpkg-query -W -f='${Depends}' clang)
    else
        update_once
        depends=$(apt-cache depends clang | sed -n 's/^ *Depends: //p')
    fi
    local version
    version=$(grep -o 'clang-[0-9]\+' <<<"$depends" | head -n 1)
    version=${version#clang-}
    if [ -z "$version" ]; then
        echo "deps.sh: no version of clang found in: $depends" >&2
        return 1
    fi
    runtime=libclang-rt-$version-dev
    if is_installed "$runtime"; then
        runtime=
        return 0
    fi
    # Releases before clang 14 keep the run time in libclang-common-N-dev.
    apt_has "$runtime" || runtime=
    return 0
}

missing=()
for entry in "${packages[@]}"; do
    IFS='|' read -r -a choices <<<"$entry"
    for p in "${choices[@]}"; do
        is_installed "$p" && continue 2
    done
    chosen=
    if [ ${#choices[@]} -eq 1 ]; then
        chosen=${choices[0]}
    else
        for p in "${choices[@]}"; do
            if apt_has "$p"; then
                chosen=$p
                break
            fi
        done
        if [ -z "$chosen" ]; then
            echo "deps.sh: apt has none of: ${choices[*]}" >&2
            exit 1
        fi
    fi
    missing+=("$chosen")
done
clang_runtime
[ -n "$runtime" ] && missing+=("$runtime")
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing ${#missing[@]} packages: ${missing[*]}"
log=$(mktemp "${TMPDIR:-/tmp}/deps-apt.XXXXXX")
trap 'rm -f "$log"' EXIT
update_once
# dpkg's lines on standard output go to the log; apt's and dpkg's errors and
# warnings stay on standard error, less debconf's note that it has no
# frontend for questions, which it never asks here.
if ! "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" > "$log" \
        2> >(grep -v -e '^debconf: ' -e '^dpkg-preconfigure: ' >&2); then
    tail -n 40 "$log" >&2
    echo "deps.sh: apt-get install failed (above: the end of its output)" >&2
    exit 1
fi
echo "Installed: $(grep -c '^Setting up ' "$log") packages with their dependencies"
