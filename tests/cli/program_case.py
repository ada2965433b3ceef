"""What every end-to-end test of the command-line mode starts from: the real
program run in a fresh folder of its own, with no X server and neither DISPLAY
nor QT_QPA_PLATFORM set, a home of its own and a UTF-8 locale."""

import os
import sys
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


def run_tests(usage, *names, ignore=(), texts=()):
    """Runs the calling script's tests. Its command-line arguments, but for
    those in `ignore`, become the script's globals `names` (as paths), then
    its globals `texts` (as they are); a wrong count prints `usage` and
    returns 2. Returns the exit status."""
    script = sys.modules["__main__"]
    arguments = [a for a in sys.argv[1:] if a not in ignore]
    if len(arguments) != len(names) + len(texts):
        print(usage, file=sys.stderr)
        return 2
    for name, argument in zip(names, arguments):
        setattr(script, name, Path(argument).resolve())
    for name, argument in zip(texts, arguments[len(names):]):
        setattr(script, name, argument)
    result = unittest.main(module="__main__", argv=[sys.argv[0], "-v"], exit=False).result
    return 0 if result.wasSuccessful() else 1
