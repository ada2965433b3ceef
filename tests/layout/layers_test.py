#!/usr/bin/env python3
"""The program's homes and the order they build on each other, from their includes.

Usage: layers_test.py SOURCE_DIR

Each home may include its own headers and those of the homes below it,
never one above or beside it: the house the README draws. Standard library only.
"""

import pathlib
import re
import sys
import unittest

# From the bottom up; homes on one level know nothing of each other.
LEVELS = [
    ["runtime"],
    ["fit/numerics", "fit/text"],
    ["fit/run"],
    ["fit/analysis"],
    ["fit/output"],
    ["plot", "ui"],
    ["ui/measurements"],
    ["cli"],
]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCE = None


def home_of(path):
    """The innermost home that holds the path, and its level."""
    found = (None, None)
    for level, homes in enumerate(LEVELS):
        for home in homes:
            if (path == home or path.startswith(home + "/")) \
                    and (found[0] is None or len(home) > len(found[0])):
                found = (home, level)
    return found


class Layers(unittest.TestCase):
    def test_every_include_goes_down(self):
        upward = []
        for level, homes in enumerate(LEVELS):
            for home in homes:
                for source in sorted((SOURCE / home).glob("*.[ch]*")):
                    for included in INCLUDE.findall(source.read_text(encoding="utf-8")):
                        target, target_level = home_of(included)
                        if target is None or target == home:
                            continue
                        if target_level >= level:
                            upward.append(f"{source.relative_to(SOURCE)} includes {included}")
        self.assertEqual(upward, [], "\n".join(upward))

    def test_every_source_has_a_home(self):
        folders = {p.parent.relative_to(SOURCE).as_posix()
                   for top in ("runtime", "fit", "plot", "ui", "cli")
                   for p in (SOURCE / top).rglob("*.[ch]*")}
        homeless = sorted(f for f in folders if home_of(f)[0] is None)
        self.assertEqual(homeless, [], "folders outside every home")

    def test_the_readme_names_every_home(self):
        readme = (SOURCE / "README.md").read_text(encoding="utf-8")
        for homes in LEVELS:
            for home in homes:
                self.assertIn(f"`{home}/`", readme, home)


if __name__ == "__main__":
    SOURCE = pathlib.Path(sys.argv.pop(1)).resolve()
    unittest.main(verbosity=2)
