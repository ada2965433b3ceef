#!/usr/bin/env bash
# Installs a build tree by a plain `cmake --install` into a scratch folder and
# checks that nothing of the Debian package comes with it: no file of debian/
# (by its content, under whatever name), no lintian override, no Debian
# changelog or copyright file; and that the user guide in both languages does.
#
#   install_test.sh BUILD_DIR DEBIAN_DIR SCRATCH_DIR
set -euo pipefail

if [ $# -ne 3 ]; then
    echo "usage: $0 BUILD_DIR DEBIAN_DIR SCRATCH_DIR" >&2
    exit 2
fi
build=$1
debian=$2
scratch=$3

rm -rf "$scratch"
DESTDIR=$scratch cmake --install "$build" --prefix /usr >/dev/null
root=$scratch/usr
faults=()

# The contents of every file of debian/, and of each installed file (a
# compressed one as it unpacks), by their checksums.
declare -A debian_file
while IFS= read -r -d '' file; do
    debian_file[$(sha256sum <"$file" | cut -d' ' -f1)]=${file#"$debian"/}
done < <(find "$debian" -type f -print0)

while IFS= read -r -d '' file; do
    shown=${file#"$scratch"}
    case $shown in
    /usr/share/lintian/*) faults+=("$shown: a lintian file") ;;
    */changelog.Debian* | /usr/share/doc/*/copyright | /usr/share/doc/*/changelog*)
        faults+=("$shown: a Debian document") ;;
    esac
    sum=$(sha256sum <"$file" | cut -d' ' -f1)
    if [[ $file == *.gz ]]; then
        unpacked=$(gzip -dc <"$file" | sha256sum | cut -d' ' -f1)
    else
        unpacked=$sum
    fi
    for each in "$sum" "$unpacked"; do
        if [ -n "${debian_file[$each]:-}" ]; then
            faults+=("$shown: the same as debian/${debian_file[$each]}")
            break
        fi
    done
done < <(find "$root" -type f -print0)

# The names the guides make up for the reader's own files; every other file
# that a guide's command fits is installed with the samples or the examples.
made_up=(my_samples.txt a.txt b.txt мои_отсчёты.txt "students/*.txt" "работы/*.txt")
for language in ru en; do
    guide=$root/share/doc/decayfit/guide.$language.md
    if [ ! -s "$guide" ]; then
        faults+=("${guide#"$scratch"}: missing or empty")
        continue
    fi
    while IFS= read -r name; do
        for each in "${made_up[@]}"; do
            [ "$name" = "$each" ] && continue 2
        done
        [ -f "$root/share/decayfit/$name" ] || [ -f "$root/share/doc/decayfit/examples/$name" ] ||
            faults+=("guide.$language.md fits $name, which is not installed")
    done < <(grep -oE -- '--fit( [^ *-][^ ]*\.txt)+' "$guide" | tr ' ' '\n' | grep '\.txt$' | sort -u)
done

if [ ${#faults[@]} -ne 0 ]; then
    printf '%s\n' "${faults[@]}" >&2
    exit 1
fi
echo "installed $(find "$root" -type f | wc -l) files, none of the Debian package's"
