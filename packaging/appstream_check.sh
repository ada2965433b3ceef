#!/usr/bin/env bash
# The AppStream data through appstreamcli, strict and pedantic: any error,
# warning or info fails, but for the one info by which the two releases'
# validators disagree. AppStream 1.0 (Debian 13) wants <developer>; 0.16
# (Debian 12), and the software centres built on it, read <developer_name>
# alone. The file has both, so 1.0 calls <developer_name> deprecated and 0.16
# calls <developer> unknown: each says it as an info, and only that is let by.
#
#   appstream_check.sh validate FILE
#   appstream_check.sh validate-tree ROOT
set -uo pipefail

command=$1
target=$2

version=$(appstreamcli --version | grep -o '[0-9][0-9.]*' | head -n 1)
if [ "${version%%.*}" -ge 1 ]; then
    known='developer-name-tag-deprecated'
else
    known='unknown-tag developer'
fi

output=$(appstreamcli "$command" --no-net --strict --pedantic "$target" 2>&1)
status=$?
printf '%s\n' "$output"
[ $status -eq 0 ] && exit 0

# Each finding is a line "E: ...", "W: ..." or "I: ..." (indented under its
# file by validate-tree), its tag at the end.
findings=$(grep -E '^ *[EWI]: ' <<<"$output")
others=$(grep -vE "^ *I: .*: $known\$" <<<"$findings")
if [ -n "$findings" ] && [ -z "$others" ]; then
    echo "appstream_check.sh: AppStream $version: only its info on the developer's tags, let by"
    exit 0
fi
exit $status
