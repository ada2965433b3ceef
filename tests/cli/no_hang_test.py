#!/usr/bin/env python3
"""The real program where it could wait for ever: a plot when memory or threads
run out, and standard input that its writer keeps open.

Usage: no_hang_test.py DECAYFIT_BINARY THREAD_START_FAILURE_LIBRARY [--sanitized]

Every case runs the binary in a fresh folder with no display, LANG=C.UTF-8,
and a timeout far above what it needs: a case that runs into the timeout is a
hang. With --sanitized (AddressSanitizer builds, whose shadow memory needs far
more address space than any limit here, and whose run time must be loaded
first) the cases that limit memory or preload a library are skipped.
Standard library only.
"""

import re
import resource
import subprocess
import sys
import unittest
from pathlib import Path

import private_font_cache
import program_case


BINARY = None
THREAD_FAILURE_LIBRARY = None
SANITIZED = False

TIMEOUT = 60  # seconds; a run takes well under one
PIPE_TIMEOUT = 20  # seconds the writer keeps standard input open for
MEMORY_LIMIT = 150000 * 1024  # bytes of address space, as `ulimit -v 150000`
SAMPLES = "5\n0,1000\n10,708\n20,499\n30,356\n40,250\n"
MAGIC = {"png": b"\x89PNG\r\n\x1a\n", "svg": b"<?xml", "pdf": b"%PDF-"}
MEMORY_MESSAGE = "недостаточно памяти"


class NoHang(program_case.ProgramCase):
    folder_prefix = "decayfit-no-hang-"

    def setUp(self):
        super().setUp()
        self.env.update(private_font_cache.environment())
        (self.folder / "samples.txt").write_text(SAMPLES)

    def run_plot(self, plot, env=None, preexec_fn=None):
        try:
            result = subprocess.run(
                [str(BINARY), "--fit", "samples.txt", "--plot", plot], cwd=self.folder,
                env=env or self.env, stdin=subprocess.DEVNULL, capture_output=True,
                timeout=TIMEOUT, preexec_fn=preexec_fn)
        except subprocess.TimeoutExpired:
            self.fail(f"--plot {plot} still runs after {TIMEOUT} s")
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def assert_fitted(self, out):
        self.assertIn("Вычисление коэффициентов для «samples.txt»", out)
        self.assertIn("I0 = ", out)

    def assert_plot_or_clear_failure(self, plot, status, err, failure):
        """Exit 0 with the whole file, or exit 1 with `failure` said and no file."""
        path = self.folder / plot
        self.assertIn(status, (0, 1), f"killed by a signal or an odd status: {err}")
        if status == 0:
            self.assertEqual(err, "")
            self.assertTrue(path.read_bytes().startswith(MAGIC[plot.rsplit(".", 1)[1]]))
        else:
            self.assertRegex(err, failure)
            self.assertFalse(path.exists(), f"{plot} made by a failed run")

    def test_plots_under_a_memory_limit_end(self):
        if SANITIZED:
            self.skipTest("the sanitizers' shadow memory does not fit under the limit")

        def limit_memory():
            resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))

        # The module itself may be what does not fit: the loader says so in its words.
        failure = f"{MEMORY_MESSAGE}|не хватило памяти|failed to map segment"
        for plot in ("graph.png", "graph.svg", "graph.pdf"):
            with self.subTest(plot=plot):
                status, out, err = self.run_plot(plot, preexec_fn=limit_memory)
                self.assert_fitted(out)
                self.assert_plot_or_clear_failure(plot, status, err, failure)

    def test_plots_when_threads_cannot_start_end_with_a_message(self):
        if SANITIZED:
            self.skipTest("the sanitizers' run time must be loaded before any other library")
        # (plot, the first thread start that fails, whether the plot needs a thread)
        cases = [
            ("graph.png", 1, True),  # every thread: the module's loader too
            ("graph.png", 2, True),  # the plot's first thread
            ("graph.png", 3, True),  # a later thread of the plot
            # Every thread after the plot's own four: drawing must need none
            # (Qt 6.6 on would start its own pool's threads while drawing).
            ("graph.png", 6, False),
            ("graph.svg", 2, False),
            ("graph.pdf", 2, False),
        ]
        for plot, first_failure, needs_thread in cases:
            with self.subTest(plot=plot, first_failure=first_failure):
                env = dict(self.env, LD_PRELOAD=str(THREAD_FAILURE_LIBRARY),
                           THREAD_START_FAILURE_FROM=str(first_failure))
                status, out, err = self.run_plot(plot, env=env)
                self.assert_fitted(out)
                if needs_thread:
                    self.assertEqual(status, 1, err)
                    self.assertRegex(err, rf"«{re.escape(plot)}».*{MEMORY_MESSAGE}")
                self.assert_plot_or_clear_failure(plot, status, err, MEMORY_MESSAGE)
                (self.folder / plot).unlink(missing_ok=True)

    def test_standard_input_left_open_gives_its_results_at_once(self):
        # (case, what the writer has written, whether items follow the n-th pair)
        cases = [
            ("line_end", b"2\n0 100\n10 50\n", False),
            ("trailing_blank", b"2\n0 100\n10 50 ", False),
            ("another_pair", b"2\n0 100\n10 50\n30 25\n", True),
        ]
        for name, written, more in cases:
            with self.subTest(case=name):
                program = subprocess.Popen([str(BINARY), "--fit", "-"], cwd=self.folder,
                                           env=self.env, stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    program.stdin.write(written)
                    program.stdin.flush()
                    # The write end stays open until the program has ended.
                    status = program.wait(timeout=PIPE_TIMEOUT)
                except subprocess.TimeoutExpired:
                    program.kill()
                    program.wait()
                    self.fail(f"no result while standard input stayed open ({name})")
                finally:
                    program.stdin.close()
                out = program.stdout.read().decode()
                err = program.stderr.read().decode()
                program.stdout.close()
                program.stderr.close()
                self.assertEqual(status, 0, err)
                self.assertIn("Вычисление коэффициентов для «стандартный ввод»", out)
                self.assertIn("       02      00010.0        00050        00050   ", out)
                self.assertEqual("после 2-й пары есть ещё элементы" in err, more, err)


if __name__ == "__main__":
    args = sys.argv[1:]
    if "--sanitized" in args:
        SANITIZED = True
        args.remove("--sanitized")
    if len(args) != 2:
        sys.exit(__doc__)
    BINARY = Path(args[0]).resolve()
    THREAD_FAILURE_LIBRARY = Path(args[1]).resolve()
    unittest.main(argv=[sys.argv[0]], verbosity=2)
