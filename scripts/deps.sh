#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# when they are missing. Root installs directly; anyone else through sudo.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-qpa-plugins libgl-dev fonts-dejavu-core
    qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libpng-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    python3 python3-numpy python3-scipy python3-statsmodels xvfb xdotool imagemagick x11-utils
    clang libclang-rt-14-dev clang-tidy clang-format cppcheck
    dpkg-dev desktop-file-utils libmpfr-dev lintian appstream man-db bash-completion
    hyperfine libboost-math-dev libeigen3-dev nlohmann-json3-dev
    libxcb1-dev at-spi2-core dbus python3-pyatspi
    debhelper build-essential
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
else
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
