#!/usr/bin/env bash
# The README's test command and the package build on another Debian release,
# each in a system made for the run with mmdebstrap, as a newcomer and a
# distribution's build daemon would meet them:
#
#   scripts/release_check.sh [suite] [work-dir]   # default: trixie in build-release/
#
# The test system gets the project's files and runs `bash scripts/test.sh` as
# root, then (with DECAYFIT_CHECK_AS_USER=1) as a user with sudo. The package
# system gets the source package (.dsc) alone and its Build-Depends, and
# builds it as a user, without network and without a home folder. Each chroot
# has /proc, /dev, /dev/pts, /dev/shm and a /tmp of its own, unmounted on any
# exit. Needs root and mmdebstrap; DECAYFIT_MIRROR names the archive (default
# http://deb.debian.org/debian). CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL, when set, go into the chroots.
set -euo pipefail
cd "$(dirname "$0")/.."

suite=${1:-trixie}
work=${2:-build-release}
mirror=${DECAYFIT_MIRROR:-http://deb.debian.org/debian}

if [ "$(id -u)" -ne 0 ]; then
    echo "release_check.sh: needs root (chroot and mounts)" >&2
    exit 2
fi
mkdir -p "$work"
work=$(cd "$work" && pwd)
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

stage() { echo "== $suite: $* ($(date -u +%T))"; }

# Mounts in the order made, undone in reverse; the chroot in use, whose
# processes are ended first.
mounted=()
current_root=

# Processes still running inside the chroot (a D-Bus or X server a failed
# test left behind) keep its mounts busy: they are ended, by their ids.
end_chroot_processes() {
    local link pid
    for link in /proc/[0-9]*/root; do
        pid=${link#/proc/}
        pid=${pid%/root}
        if [ "$(readlink "$link" 2>/dev/null)" = "$current_root" ]; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    done
}

release_chroot() {
    local i
    [ -n "$current_root" ] && end_chroot_processes
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount --lazy "${mounted[i]}"
    done
    mounted=()
    current_root=
}
trap release_chroot EXIT

enter_chroot() {
    current_root=$1
    local target
    mount_one() {
        mount "$@"
        mounted+=("${!#}")
    }
    mount_one -t proc proc "$current_root/proc"
    mount_one --bind /dev "$current_root/dev"
    mount_one --bind /dev/pts "$current_root/dev/pts"
    for target in dev/shm tmp; do
        mount_one -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$current_root/$target"
    done
}

# A command in the chroot as USER, with a clean environment as a login gives.
chroot_prefix=()
chroot_env=()
in_chroot() {
    local user=$1
    shift
    local home=/root
    [ "$user" = root ] || home=/home/$user
    local parallel=()
    [ -n "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] &&
        parallel+=(CMAKE_BUILD_PARALLEL_LEVEL="$CMAKE_BUILD_PARALLEL_LEVEL")
    [ -n "${CTEST_PARALLEL_LEVEL:-}" ] && parallel+=(CTEST_PARALLEL_LEVEL="$CTEST_PARALLEL_LEVEL")
    "${chroot_prefix[@]}" chroot "$current_root" /usr/bin/env -i HOME="$home" USER="$user" \
        LOGNAME="$user" LANG=C.UTF-8 TERM=dumb \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        "${parallel[@]}" "${chroot_env[@]}" \
        setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"
}

stage "bootstrap from $mirror"
base=$work/$suite-base.tar
mmdebstrap --quiet --variant=apt --include=ca-certificates,sudo,passwd "$suite" "$base" "$mirror"

# A fresh system from the bootstrap, with a user who may use sudo.
new_system() {
    local root=$1
    rm -rf "$root"
    mkdir -p "$root"
    tar -C "$root" -xf "$base"
    chroot "$root" useradd --create-home --shell /bin/bash tester
    echo 'tester ALL=(ALL) NOPASSWD: ALL' > "$root/etc/sudoers.d/tester"
    chmod 0440 "$root/etc/sudoers.d/tester"
}

# The files git knows of, as in the work tree, and new ones it does not ignore.
copy_tree() {
    local into=$1
    mkdir -p "$into"
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do
            if [ -e "$file" ] || [ -L "$file" ]; then printf '%s\0' "$file"; fi
        done | tar --null --no-recursion -T - -cf - | tar -C "$into" -xf -
}

tests_root=$work/$suite-tests
new_system "$tests_root"
copy_tree "$tests_root/root/decayfit"
enter_chroot "$tests_root"
stage "the test command as root"
in_chroot root bash -c 'cd /root/decayfit && bash scripts/test.sh'
if [ "${DECAYFIT_CHECK_AS_USER:-0}" = 1 ]; then
    stage "the test command as a user"
    copy_tree "$tests_root/home/tester/decayfit"
    in_chroot root chown -R tester: /home/tester/decayfit
    in_chroot tester bash -c 'cd ~/decayfit && bash scripts/test.sh'
fi
release_chroot

stage "the source package"
package=$(dpkg-parsechangelog -S Source)
version=$(dpkg-parsechangelog -S Version)
sources=$work/$suite-source
rm -rf "$sources"
copy_tree "$sources/$package-$version"
chmod -R u=rwX,go=rX "$sources/$package-$version"
(cd "$sources" && dpkg-source --build "$package-$version" > /dev/null)
dsc=${package}_$version.dsc

build_root=$work/$suite-package
new_system "$build_root"
mkdir -p "$build_root/home/tester/build"
cp "$sources/$dsc" "$sources/${package}_$version".tar.* "$build_root/home/tester/build/"
enter_chroot "$build_root"
in_chroot root chown -R tester: /home/tester/build
stage "the Build-Depends of $dsc"
in_chroot root bash -c "
    set -euo pipefail
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get build-dep -y -q --no-install-recommends /home/tester/build/$dsc > /tmp/build-dep.log ||
        { tail -n 40 /tmp/build-dep.log >&2; exit 1; }
    echo \"installed: \$(grep -c '^Setting up ' /tmp/build-dep.log) packages\""
stage "the package build from $dsc"
# As a build daemon builds: a user, no network, no display, no home folder.
chroot_prefix=(unshare --net --)
chroot_env=(HOME=/nonexistent DEB_BUILD_OPTIONS="parallel=$jobs")
in_chroot tester bash -c "
    set -euo pipefail
    cd /home/tester/build
    dpkg-source -x $dsc src > /dev/null
    cd src
    dpkg-buildpackage -us -uc -b"
chroot_prefix=()
chroot_env=()
release_chroot
built=("$build_root/home/tester/build/"*.deb)
echo "built on $suite: ${built[*]##*/}"

# The systems are large; what failed is kept for a look, what passed is not.
rm -rf "$tests_root" "$build_root" "$sources" "$base"
stage "done"
