#!/usr/bin/env bash
# Builds the source and the binary package from debian/ with
# dpkg-buildpackage, in a copy of the tree (the work tree gets no build
# files), and checks them: lintian over the .changes, source and binary (any
# error or warning fails), the package's contents and dependencies, and its
# installed tree with appstreamcli.
#
#   packaging/build_deb.sh [--nocheck] [output-dir]   # default: build-deb/
#
# --nocheck leaves out the package's own run of the test suite
# (DEB_BUILD_OPTIONS=nocheck and the nocheck build profile). The .dsc, the
# source tarball, the .deb files, the .buildinfo and the .changes are put in
# the output folder; the copy the package was built in is in its src/.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
nocheck=false
if [ "${1:-}" = --nocheck ]; then
    nocheck=true
    shift
fi
out=${1:-$source_dir/build-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)

package=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Source)
version=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)

# The files git knows of, as they are in the work tree, and new ones that it
# does not ignore; outside git, the tree less its build folders.
work=$out/src
tree=$work/$package-$version
rm -rf "$work"
mkdir -p "$tree"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
        done | tar --null --no-recursion -T - -cf -) | tar -C "$tree" -xf -
else
    tar -C "$source_dir" --exclude='./build*' --exclude=./.git --exclude=./work -cf - . |
        tar -C "$tree" -xf -
fi

# Modes as git keeps them, whatever the umask: the source tarball carries them.
chmod -R u=rwX,go=rX "$tree"

jobs=$(nproc)
[ "$jobs" -gt 6 ] && jobs=6
options=()
if $nocheck; then
    export DEB_BUILD_OPTIONS="nocheck ${DEB_BUILD_OPTIONS:-}"
    options+=(-Pnocheck)
fi
(cd "$tree" && dpkg-buildpackage -us -uc -j"$jobs" "${options[@]}")

rm -f "$out/${package}"_* "$out/${package}"-dbgsym_*
mv "$work/${package}"_* "$out/"
if compgen -G "$work/${package}-dbgsym_*" >/dev/null; then
    mv "$work/${package}"-dbgsym_* "$out/"
fi
changes=$out/${package}_${version}_${arch}.changes
deb=$out/${package}_${version}_${arch}.deb
for file in "$changes" "$deb" "$out/${package}_${version}.dsc"; do
    if [ ! -f "$file" ]; then
        echo "dpkg-buildpackage made no $file" >&2
        exit 1
    fi
done
echo "packages: $(cd "$out" && ls "${package}"_* "${package}"-dbgsym_* 2>/dev/null | tr '\n' ' ')"

# Infos, pedantic and experimental tags and overridden ones are shown, so
# that they are seen, but do not fail. The Standards-Version is the newest
# policy's; a release's lintian that predates it (Debian 12's knows 4.6.2)
# calls it newer than it can check, which says nothing of the package: that
# one tag is left out there, and only there.
suppressed=()
standards=$(sed -n 's/^Standards-Version: *//p' "$source_dir/debian/control")
policies=/usr/share/lintian/data/debian-policy/releases.json
if [ -f "$policies" ] && ! grep -qE "\"${standards//./\\.}(\.[0-9]+)?\"" "$policies"; then
    echo "lintian knows no Standards-Version $standards: newer-standards-version left out"
    suppressed=(--suppress-tags newer-standards-version)
fi
lintian --fail-on error,warning --display-info --display-experimental --pedantic \
    --show-overrides "${suppressed[@]}" "$changes"
echo "lintian: no errors, no warnings"

# A graph's texts need a font and the window a platform plugin, and no
# library the program links brings either.
depends=$(dpkg-deb -f "$deb" Depends)
for needed in fonts-dejavu-core qt6-qpa-plugins; do
    if [[ ! ",$depends," =~ ,\ *$needed[\ ,] ]]; then
        echo "the package does not depend on $needed: $depends" >&2
        exit 1
    fi
done

# What the package must hold; man pages and the changelog compressed by the
# package's tools.
contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|')
expected=(
    /usr/bin/decayfit
    "/usr/lib/$multiarch/decayfit/decayfit-window.so"
    "/usr/lib/$multiarch/decayfit/decayfit-plot.so"
    "/usr/lib/$multiarch/decayfit/decayfit-measurements.so"
    /usr/share/applications/org.example.decayfit.desktop
    /usr/share/metainfo/org.example.decayfit.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/decayfit.svg
    /usr/share/man/man1/decayfit.1.gz
    /usr/share/man/ru/man1/decayfit.1.gz
    /usr/share/bash-completion/completions/decayfit
    /usr/share/decayfit/input_ba.txt
    /usr/share/decayfit/input_p.txt
    /usr/share/doc/decayfit/examples/ag.txt
    /usr/share/doc/decayfit/copyright
    /usr/share/doc/decayfit/changelog.gz
    /usr/share/lintian/overrides/decayfit
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("/usr/share/icons/hicolor/${size}x${size}/apps/decayfit.png")
done
missing=()
for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$contents" || missing+=("$path")
done
# The guides in both languages, compressed or not as dh_compress sees fit.
for language in ru en; do
    grep -qxE "/usr/share/doc/decayfit/guide\.$language\.md(\.gz)?" <<<"$contents" ||
        missing+=("/usr/share/doc/decayfit/guide.$language.md")
done
if [ ${#missing[@]} -ne 0 ]; then
    echo "the package lacks: ${missing[*]}" >&2
    exit 1
fi

# The installed tree as a software centre sees it: the AppStream data, the
# desktop entry it launches and the icon, together.
if command -v appstreamcli >/dev/null; then
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    dpkg-deb -x "$deb" "$root"
    bash "$source_dir/packaging/appstream_check.sh" validate-tree "$root"
fi
