#!/usr/bin/env python3
"""Which programs a configure of the source tree makes, option by option.

Usage: configure_test.py SOURCE_DIR CXX_COMPILER HAS_GOOGLE_BENCHMARK(0|1)

Each case configures the tree into a fresh folder (Ninja, no build) and
reads the targets from Ninja's help: the command line is built whatever the
window option says, and a machine without Google Benchmark still configures,
leaving out only the benchmarks that need it. Standard library only.
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

SOURCE = None
COMPILER = None
HAS_BENCHMARK = False

NEEDS_BENCHMARK = {"calc_bench", "statistics_bench", "window_run_bench", "png_bench"}
NO_BENCHMARK = ["-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"]

# name, options, targets that must be there, targets that must not, a line
# that configure must print
CASES = [
    ("defaults_without_google_benchmark", NO_BENCHMARK,
     {"decayfit", "decayfit_window_module", "decayfit_plot_module", "plain_fit",
      "bare_menu_window", "window_probe"},
     NEEDS_BENCHMARK, "Google Benchmark not found"),
    ("no_window_and_plot", ["-DDECAYFIT_BUILD_UI=OFF"] + NO_BENCHMARK,
     {"decayfit", "decayfit_cli", "plain_fit"},
     {"decayfit_window_module", "decayfit_plot_module", "decayfit_ui", "bare_menu_window",
      "window_probe"} | NEEDS_BENCHMARK, None),
    ("no_window_no_tests_no_benchmarks",
     ["-DDECAYFIT_BUILD_UI=OFF", "-DDECAYFIT_BUILD_TESTS=OFF", "-DDECAYFIT_BUILD_BENCH=OFF"],
     {"decayfit"}, {"plain_fit", "decayfit_window_module"} | NEEDS_BENCHMARK, None),
    ("everything", [], {"decayfit", "plain_fit"} | NEEDS_BENCHMARK, set(), None),
]


def configure(options, folder):
    result = subprocess.run(
        ["cmake", "-S", SOURCE, "-B", folder, "-G", "Ninja",
         "-DCMAKE_CXX_COMPILER=" + COMPILER, *options],
        capture_output=True, text=True, timeout=240)
    return result


def targets(folder):
    result = subprocess.run(["cmake", "--build", folder, "--target", "help"],
                            capture_output=True, text=True, timeout=60, check=True)
    return set(re.findall(r"^([\w.-]+): ", result.stdout, re.M))


class ConfigureTest(unittest.TestCase):

    def test_targets_by_option(self):
        for name, options, present, absent, says in CASES:
            with self.subTest(name):
                if name == "everything" and not HAS_BENCHMARK:
                    self.skipTest("Google Benchmark is not installed")
                with tempfile.TemporaryDirectory(prefix="decayfit-configure-") as folder:
                    result = configure(options, folder)
                    self.assertEqual(result.returncode, 0,
                                     "%s: configure failed:\n%s" % (name, result.stderr[-3000:]))
                    made = targets(folder)
                    self.assertEqual(present - made, set(), "%s: targets missing" % name)
                    self.assertEqual(absent & made, set(), "%s: targets made" % name)
                    if says:
                        self.assertIn(says, result.stdout, "%s: configure's output" % name)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    SOURCE, COMPILER, HAS_BENCHMARK = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
    sys.exit(0 if unittest.main(argv=sys.argv[:1], exit=False).result.wasSuccessful() else 1)
