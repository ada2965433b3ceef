# Sourced by start.sh and test.sh. A desktop session gives each user a private
# runtime folder (XDG_RUNTIME_DIR); a root shell, su, a chroot or a container
# often has none, and then Qt says so at every use and takes
# $TMPDIR/runtime-USER (/tmp by default) in its place. That very folder is set
# here, private as Qt wants it: Qt has nothing to say, and a copy of the
# program started without the variable still finds this one's window.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    runtime_folder=${TMPDIR:-/tmp}/runtime-$(id -un)
    if mkdir -p -m 0700 "$runtime_folder" 2>/dev/null && [ -O "$runtime_folder" ] &&
        chmod 0700 "$runtime_folder"; then
        export XDG_RUNTIME_DIR=$runtime_folder
    fi
    unset runtime_folder
fi
