"""What every end-to-end test of the command-line mode starts from: the real
program run in a fresh folder of its own, with no X server and neither DISPLAY
nor QT_QPA_PLATFORM set, a home of its own and a UTF-8 locale."""

import os
import tempfile
import unittest
from pathlib import Path

SANITIZER_VARIABLES = ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")


def program_environment(home):
    """The environment of a run: the search path, `home`, a UTF-8 locale and
    the sanitizers' settings of a sanitizer build; nothing else."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": str(home),
           "LANG": "C.UTF-8"}
    for name in SANITIZER_VARIABLES:
        if name in os.environ:
            env[name] = os.environ[name]
    return env


class ProgramCase(unittest.TestCase):
    """A test with `self.folder`, fresh for each test, and `self.env`."""
    maxDiff = None
    folder_prefix = "decayfit-cli-"

    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix=self.folder_prefix)
        self.addCleanup(folder.cleanup)
        self.folder = Path(folder.name)
        home = self.folder / "home"
        home.mkdir()
        self.env = program_environment(home)
