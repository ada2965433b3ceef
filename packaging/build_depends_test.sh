#!/usr/bin/env bash
# The source package's Build-Depends are what scripts/deps.sh installs for the
# build and for the unit tests (its lists build and unit_tests), no less, so
# that a package build in a clean chroot has them, and no more: the rest of the
# suite (the end-to-end tests, the package's checks) is not run by the package
# build. An entry "a|b" of deps.sh is met by either name; build-essential is
# implied in every Build-Depends (Debian Policy 4.2).
#
#   build_depends_test.sh DEPS_SH DEBIAN_CONTROL
set -euo pipefail

deps_sh=$1
control=$2

lists=$(sed -n -e '/^build=(/,/^)/p' -e '/^unit_tests=(/,/^)/p' "$deps_sh")
build=()
unit_tests=()
eval "$lists"
wanted=("${build[@]}" "${unit_tests[@]}")
if [ ${#build[@]} -eq 0 ] || [ ${#unit_tests[@]} -eq 0 ]; then
    echo "$deps_sh: no lists build=( ) and unit_tests=( ) found" >&2
    exit 1
fi

# Every name of Build-Depends, alternatives included, one a line.
build_depends=$(perl -MDpkg::Control::Info -MDpkg::Deps -e '
    my $source = Dpkg::Control::Info->new($ARGV[0])->get_source();
    my $deps = deps_parse($source->{"Build-Depends"}, build_dep => 1, reduce_profiles => 0);
    deps_iterate($deps, sub { print $_[0]->{package}, "\n"; 1 });' "$control")

missing=()
for entry in "${wanted[@]}"; do
    [ "$entry" = build-essential ] && continue
    IFS='|' read -r -a choices <<<"$entry"
    for name in "${choices[@]}"; do
        grep -qxF "$name" <<<"$build_depends" && continue 2
    done
    missing+=("$entry")
done

extra=()
while IFS= read -r name; do
    [ "$name" = debhelper-compat ] && continue
    for entry in "${wanted[@]}"; do
        [[ "|$entry|" == *"|$name|"* ]] && continue 2
    done
    extra+=("$name")
done <<<"$build_depends"

status=0
if [ ${#missing[@]} -ne 0 ]; then
    echo "$control: Build-Depends lacks what $deps_sh installs for the build: ${missing[*]}" >&2
    status=1
fi
if [ ${#extra[@]} -ne 0 ]; then
    echo "$control: Build-Depends has what neither the build nor the unit tests need: ${extra[*]}" >&2
    status=1
fi
[ $status -eq 0 ] &&
    echo "Build-Depends: the ${#build[@]} packages of the build and the ${#unit_tests[@]} of the unit tests"
exit $status
