"""The command line of the scripts that make a reference file: without
--check they (re)write the file whole; with --check they exit 1, printing the
disagreeing lines, when the committed file differs from what they make now."""

import argparse
import os
import sys
from pathlib import Path


def main(make_text, disagreements, default_file):
    """`make_text()` gives the file's text; `disagreements(committed, made)`
    the lines (as a diff's) where two lists of lines do not agree."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true",
                        help="exit 1 if the file differs from what the script makes")
    parser.add_argument("--file", type=Path, default=default_file)
    args = parser.parse_args()

    text = make_text()
    if not args.check:
        # Put in place whole: a stopped run leaves the old file as it was.
        partial = args.file.with_name(args.file.name + ".partial")
        partial.write_text(text)
        os.replace(partial, args.file)
        return 0
    try:
        committed = args.file.read_text()
    except OSError as error:
        print(f"{args.file}: {error}", file=sys.stderr)
        return 1
    found = disagreements(committed.splitlines(), text.splitlines())
    if not found:
        return 0
    print(f"{args.file}: differs from what the script makes now:", file=sys.stderr)
    for k, line in enumerate(found):
        if k == 40:
            print("...", file=sys.stderr)
            break
        print(line, file=sys.stderr)
    return 1
