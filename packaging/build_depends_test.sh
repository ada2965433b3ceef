#!/usr/bin/env bash
# Every Debian package that scripts/deps.sh installs for the build or the
# tests is in the source package's Build-Depends, so that a package build in
# a clean chroot has it too; the developer's own tools are the exceptions.
#
#   build_depends_test.sh DEPS_SH DEBIAN_CONTROL
set -euo pipefail

deps_sh=$1
control=$2

# Not needed to build the package or by the tests it runs: the package tools
# themselves (build-essential is implied), the benchmarks (left out of the
# package), and the static checks and fuzzing (clang).
not_build_depends=(
    build-essential g++ dpkg-dev debhelper lintian
    libbenchmark-dev hyperfine
    clang libclang-rt-14-dev clang-tidy clang-format cppcheck
)

wanted=$(sed -n '/^packages=(/,/^)/p' "$deps_sh" | sed -e '1d' -e '$d' -e 's/#.*//' | tr -s ' \t' '\n' |
         sed '/^$/d')
if [ -z "$wanted" ]; then
    echo "$deps_sh: no list of packages found" >&2
    exit 1
fi
build_depends=$(perl -MDpkg::Control::Info -MDpkg::Deps -e '
    my $source = Dpkg::Control::Info->new($ARGV[0])->get_source();
    my $deps = deps_parse($source->{"Build-Depends"}, build_dep => 1, reduce_profiles => 0);
    deps_iterate($deps, sub { print $_[0]->{package}, "\n"; 1 });' "$control")

missing=()
for package in $wanted; do
    for each in "${not_build_depends[@]}"; do
        [ "$package" = "$each" ] && continue 2
    done
    grep -qxF "$package" <<<"$build_depends" || missing+=("$package")
done
if [ ${#missing[@]} -ne 0 ]; then
    echo "$control: Build-Depends lacks what $deps_sh installs: ${missing[*]}" >&2
    exit 1
fi
echo "Build-Depends has all $(wc -w <<<"$wanted") packages of $deps_sh but the ${#not_build_depends[@]} tools"
