#!/usr/bin/env bash
# Builds the Debian package twice, in two folders of different paths, with a
# different time zone and umask, and checks that the packages are the same to
# the byte. Where they are not, it names what differs: the file lists
# (dpkg-deb -c) and every file of the two unpacked packages are compared.
#
#   scripts/check_reproducible.sh [work-dir]   # default: build-repro/
set -euo pipefail
cd "$(dirname "$0")/.."

work=${1:-build-repro}
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
first=$work/a
second=$work/second-build/in-a-longer-path

bash packaging/build_deb.sh --nocheck "$first"
(umask 0002 && TZ=UTC-14 bash packaging/build_deb.sh --nocheck "$second")

status=0
shopt -s nullglob
built=("$first"/*.deb "$first"/*.tar.*)
if [ ${#built[@]} -eq 0 ]; then
    echo "no package was built in $first" >&2
    exit 1
fi
for one in "${built[@]}"; do
    name=$(basename "$one")
    other=$second/$name
    if [ ! -f "$other" ]; then
        echo "not reproducible: the second build made no $name" >&2
        status=1
        continue
    fi
    if cmp -s "$one" "$other"; then
        echo "same: $name"
        continue
    fi
    status=1
    echo "not reproducible: $name differs" >&2
    case $name in
    *.deb)
        diff <(dpkg-deb -c "$one") <(dpkg-deb -c "$other") >&2 || true
        rm -rf "$work/unpacked"
        mkdir -p "$work/unpacked"
        dpkg-deb -R "$one" "$work/unpacked/a"
        dpkg-deb -R "$other" "$work/unpacked/b"
        diff -rq "$work/unpacked/a" "$work/unpacked/b" >&2 || true
        ;;
    *)
        diff <(tar -tvf "$one") <(tar -tvf "$other") >&2 || true
        ;;
    esac
done
exit $status
