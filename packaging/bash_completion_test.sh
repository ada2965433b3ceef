#!/usr/bin/env bash
# Completes decayfit command lines through the real bash-completion library
# and compares the offered words with what each place on the line takes.
#   bash_completion_test.sh COMPLETION-SCRIPT [BASH-COMPLETION-LIBRARY [DECAYFIT]]
# With DECAYFIT, the options offered must be those its --help lists.
set -u
script=$(realpath "$1")
library=${2:-/usr/share/bash-completion/bash_completion}
program=${3:+$(realpath "$3")}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch counts.txt fits.pdf graph.png graph.svg notes.md
mkdir data

# shellcheck source=/dev/null
source "$library"
# shellcheck source=/dev/null
source "$script"

# The words the completion offers when the last argument is being typed.
offered() {
    COMP_WORDS=(decayfit "$@")
    COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _decayfit decayfit "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' '
}

failed=0
check() {
    local name=$1 expected=$2
    shift 2
    local got
    got=$(offered "$@")
    if [ "$got" = "$expected" ]; then
        echo "ok: $name"
    else
        echo "FAILED: $name: decayfit $*| offered [$got], expected [$expected]"
        failed=1
    fi
}

all_files="counts.txt data fits.pdf graph.png graph.svg notes.md "
check "every option" "--background --background-error --dead-time --expect --expect-error --fit --fit-background --format --help --interval --model --open --plot --report --summary-plot --summary-sort --time-unit --title --user-folder --version " -
check "options by prefix" "--fit --fit-background --format " --f
check "summary options by prefix" "--summary-plot --summary-sort " --su
check "model values" "one two " --fit counts.txt --model ""
check "nothing for a number" "" --fit counts.txt --dead-time ""
check "nothing for a title" "" --fit counts.txt --title ""
check "format values" "csv json text " --fit counts.txt --format ""
check "format value by prefix" "json " --fit counts.txt --format j
check "plot takes svg png pdf and folders" "data fits.pdf graph.png graph.svg " --fit counts.txt --plot ""
check "summary plot takes svg png pdf and folders" "data fits.pdf graph.png graph.svg " --fit counts.txt --summary-plot ""
check "summary sort values" "given z " --fit counts.txt --summary-plot fits.pdf --summary-sort ""
check "nothing for an expected half-life" "" --fit counts.txt --expect ""
check "report offers folders, never a sample file" "data " --fit counts.txt --report ""
check "fit takes any file" "$all_files" --fit ""
check "fit takes more files" "counts.txt " --fit graph.svg co
check "options after fit files" "--plot " --fit counts.txt --pl
check "open takes any file" "$all_files" --open ""
check "open takes more files" "counts.txt " --open graph.svg co
check "no files for the window" "" ""
check "nothing after user-folder" "" --user-folder ""
check "nothing after help" "" --help ""

if [ -n "$program" ]; then
    listed=$("$program" --help | sed -n 's/^  \(-., \)\?\(--[a-z-]*\).*/\2/p' | sort | tr '\n' ' ')
    check "every option of --help" "$listed" -
fi

exit $failed
