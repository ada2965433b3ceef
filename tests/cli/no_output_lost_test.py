#!/usr/bin/env python3
"""No output lost, torn or left behind: the command-line mode of the real
program under redirections, pipes, races, signals, injected failures and
resource limits.

Usage: no_output_lost_test.py DECAYFIT_BINARY FAILING_WRITES_LIBRARY
                              FAILING_RENAME_LIBRARY [--sanitized]

Every case runs in a fresh folder with no display and checks what the user
sees: the bytes of the user's files, outputs whole or absent, no temporary
of the program's own (".decayfit-...") after the run or the next one, and an
exit status that says what happened. The write double (LD_PRELOAD) fails the
k-th write to a file, or raises a signal just before it; the rename double
fails a rename. With --sanitized (AddressSanitizer builds, whose shadow memory
needs far more address space than any limit here, and whose run time must be
loaded first) the cases that limit memory or preload a library are skipped.
Standard library only.
"""

import fcntl
import os
import resource
import signal
import subprocess
import sys
import time
from pathlib import Path

import private_font_cache
import program_case

BINARY = None
FAILING_WRITES = None
FAILING_RENAME = None
SANITIZED = "--sanitized" in sys.argv

WORKED = b"2\n0,1000\n10,500\n"
GROWING = b"3\n0,1\n1,2\n2,4\n"
HEADER = "      N             X          Y\xfd            Y\xf0\r\n".encode("latin-1")
WORKED_TABLE = (HEADER + b"       01      00000.0        01000        01000   \r\n"
                + b"       02      00010.0        00500        00500   \r\n\r\n")
GROWING_TABLE = (HEADER + b"       01      00000.0        00001        00001   \r\n"
                 + b"       02      00001.0        00002        00002   \r\n"
                 + b"       03      00002.0        00004        00004   \r\n\r\n")
OLD = b"an earlier report\r\n"
MAGIC = {"png": b"\x89PNG\r\n\x1a\n", "svg": b"<?xml", "pdf": b"%PDF-"}
TIMEOUT = 120

# A shell's background job ignores SIGINT, and a program started from it
# would inherit that: with a handler of our own here, it starts with the
# default, as from a terminal.
signal.signal(signal.SIGINT, signal.default_int_handler)


def big_samples(count):
    """Counts the law describes (nothing to warn of), more than any buffer holds."""
    return ("%d\n" % count + "".join("%d,%d\n" % (k, round(100000 * 2 ** (-k / 40000)))
                                      for k in range(count))).encode()


def temporaries(folder):
    """The program's temporaries anywhere below `folder`, by relative name."""
    found = []
    for root, folders, names in os.walk(folder):
        found += [os.path.relpath(os.path.join(root, name), folder)
                  for name in names + folders if name.startswith(".decayfit-")]
    return sorted(found)


def control_bytes(data):
    """Bytes that could drive a terminal: C0 controls but the line end, DEL, C1."""
    text = data.decode("utf-8", "replace")
    return sorted({c for c in text if (ord(c) < 0x20 and c != "\n") or 0x7F <= ord(c) <= 0x9F})


class Case(program_case.ProgramCase):
    folder_prefix = "decayfit-lost-"

    def setUp(self):
        super().setUp()
        self.env.update(private_font_cache.environment())
        (self.folder / "a.txt").write_bytes(WORKED)
        (self.folder / "b.txt").write_bytes(GROWING)

    def run_program(self, args, env=None, preexec_fn=None, stdin=subprocess.DEVNULL,
                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT):
        try:
            return subprocess.run([str(BINARY), *args], cwd=self.folder, env=env or self.env,
                                  stdin=stdin, stdout=stdout, stderr=stderr,
                                  preexec_fn=preexec_fn, timeout=timeout)
        except subprocess.TimeoutExpired:
            self.fail("%s still runs after %d s" % (" ".join(map(str, args)), timeout))

    def start_program(self, args, **kwargs):
        program = subprocess.Popen([str(BINARY), *args], cwd=self.folder, env=self.env, **kwargs)
        self.addCleanup(lambda: program.poll() is None and (program.kill(), program.wait()))
        return program

    def assertNoTemporaries(self):
        self.assertEqual(temporaries(self.folder), [])

    def assertWhole(self, name):
        path = self.folder / name
        self.assertTrue(path.read_bytes().startswith(MAGIC[name.rsplit(".", 1)[1]]), name)

    def wait_until(self, condition, what, timeout=30):
        end = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > end:
                self.fail("no %s within %d s" % (what, timeout))
            time.sleep(0.01)

    def is_held(self, name):
        """Whether a running copy holds the file, as the window holds res.txt."""
        try:
            with open(self.folder / name, "rb") as handle:
                fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            return True
        except FileNotFoundError:
            return False
        return False

    def preloaded(self, *libraries, **variables):
        if SANITIZED:
            self.skipTest("the sanitizers' run time must be loaded before any other library")
        env = dict(self.env, LD_PRELOAD=":".join(str(lib) for lib in libraries))
        env.update({name: str(value) for name, value in variables.items()})
        return env


class StandardStreams(Case):
    """An output that is standard output or error (a redirection onto it) is
    a wrong command line, refused before anything is touched."""

    # (case, arguments, standard output's file and mode, standard error's file,
    #  the message, the files whose bytes stay)
    CASES = [
        ("report_is_dev_stdout", ["--fit", "a.txt", "--report", "/dev/stdout"],
         ("out.txt", "wb"), None,
         "файл отчёта «/dev/stdout» и стандартный вывод — один и тот же файл", ["a.txt"]),
        ("report_redirected_onto", ["--fit", "a.txt", "--report", "r.txt"], ("r.txt", "wb"), None,
         "файл отчёта «r.txt» и стандартный вывод — один и тот же файл", ["a.txt"]),
        ("pdf_redirected_onto", ["--fit", "a.txt", "--plot", "g.pdf"], ("g.pdf", "wb"), None,
         "файл графика «g.pdf» и стандартный вывод — один и тот же файл", ["a.txt"]),
        ("report_is_dev_stderr", ["--fit", "a.txt", "--report", "/dev/stderr"], None, "e.txt",
         "файл отчёта «/dev/stderr» и стандартный вывод ошибок — один и тот же файл", ["a.txt"]),
        ("input_appended_to", ["--fit", "a.txt", "b.txt"], ("a.txt", "ab"), None,
         "входной файл «a.txt» и стандартный вывод — один и тот же файл", ["a.txt", "b.txt"]),
    ]

    def test_an_output_onto_a_standard_stream_is_refused(self):
        for name, args, out, err_file, message, kept in self.CASES:
            with self.subTest(name):
                before = {k: (self.folder / k).read_bytes() for k in kept}
                out_handle = open(self.folder / out[0], out[1]) if out else None
                err_handle = open(self.folder / err_file, "wb") if err_file else None
                try:
                    result = self.run_program(args, stdout=out_handle or subprocess.PIPE,
                                              stderr=err_handle or subprocess.PIPE)
                finally:
                    for handle in (out_handle, err_handle):
                        if handle:
                            handle.close()
                err = (self.folder / err_file).read_bytes() if err_file else result.stderr
                self.assertEqual(result.returncode, 2, err)
                self.assertIn(message, err.decode())
                for k in kept:
                    self.assertEqual((self.folder / k).read_bytes(), before[k], k)
                if out and out[1] == "wb":
                    self.assertEqual((self.folder / out[0]).read_bytes(), b"")
                self.assertNoTemporaries()
                for made in ("out.txt", "r.txt", "g.pdf", "e.txt"):
                    (self.folder / made).unlink(missing_ok=True)

    def test_output_and_error_onto_one_log_are_no_conflict(self):
        with open(self.folder / "log.txt", "wb") as log:
            result = self.run_program(["--fit", "a.txt", "--report", "r.txt"], stdout=log,
                                      stderr=log)
        self.assertEqual(result.returncode, 0)
        self.assertIn("I0 = 999.9998", (self.folder / "log.txt").read_text())
        self.assertEqual((self.folder / "r.txt").read_bytes(), WORKED_TABLE)

    def test_text_going_nowhere_is_no_success(self):
        # Standard output closed (>&-): the outputs are written, the text is
        # not, and the status says so.
        for name, args in (("fit_with_a_report", ["--fit", "a.txt", "--report", "r.txt"]),
                           ("help", ["--help"])):
            with self.subTest(name):
                result = self.run_program(args, stdout=subprocess.DEVNULL,
                                          preexec_fn=lambda: os.close(1))
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stderr.decode().splitlines(),
                                 ["decayfit: запись на стандартный вывод не удалась: он закрыт, "
                                  "текст не выведен"])
        self.assertEqual((self.folder / "r.txt").read_bytes(), WORKED_TABLE)


class PipeClosedEarly(Case):
    """A reader that goes early (| head -c 100) leaves the report and the
    graph whole and in place; the run then ends as a filter does, by SIGPIPE,
    or, where SIGPIPE was ignored, with a message and status 1."""

    def test_report_and_graph_are_put_in_place(self):
        (self.folder / "big.txt").write_bytes(big_samples(20000))
        for sigpipe in ("default", "ignored"):
            with self.subTest(sigpipe=sigpipe):
                (self.folder / "r.txt").write_bytes(OLD)
                preexec = (lambda: signal.signal(signal.SIGPIPE, signal.SIG_IGN)) \
                    if sigpipe == "ignored" else None
                program = self.start_program(
                    ["--fit", "big.txt", "a.txt", "--report", "r.txt", "--plot", "g.pdf"],
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    preexec_fn=preexec)
                self.assertEqual(len(program.stdout.read(100)), 100)
                program.stdout.close()
                err = program.stderr.read().decode()
                status = program.wait(timeout=TIMEOUT)
                program.stderr.close()
                if sigpipe == "default":
                    self.assertEqual(status, -signal.SIGPIPE, err)
                    self.assertEqual(err, "")
                else:
                    self.assertEqual(status, 1, err)
                    self.assertIn("читающая сторона канала закрыта", err)
                report = (self.folder / "r.txt").read_bytes()
                self.assertTrue(report.endswith(WORKED_TABLE) and report.startswith(HEADER))
                self.assertWhole("g.pdf")
                self.assertNoTemporaries()
                (self.folder / "g.pdf").unlink()


class Signals(Case):
    """A user's signal stops the run and leaves nothing of its own behind; a
    kill that leaves temporaries has them removed by the next run there."""

    def start_batch(self, count=2000):
        program = self.start_program(
            ["--fit", *["a.txt"] * count, "--report", "r.txt", "--plot", "g.svg"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # Some graphs are done and named by then, none in place.
        self.wait_until(lambda: len(temporaries(self.folder)) >= 3, "finished graphs")
        return program

    def test_a_stopped_batch_leaves_no_temporary(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig.name):
                program = self.start_batch()
                program.send_signal(sig)
                self.assertEqual(program.wait(timeout=TIMEOUT), -sig)
                program.stderr.close()
                # The report went in place before the graphs were begun; none
                # of these did, and nothing else is there, of whatever name.
                self.assertEqual(sorted(os.listdir(self.folder)), ["a.txt", "b.txt", "home",
                                                                   "r.txt"])
                self.assertEqual((self.folder / "r.txt").read_bytes(), WORKED_TABLE * 2000)

    def test_the_next_run_removes_what_a_kill_left(self):
        program = self.start_batch()
        program.kill()
        program.wait(timeout=TIMEOUT)
        program.stderr.close()
        self.assertNotEqual(temporaries(self.folder), [])
        # A file of the same pattern made by a process that still runs stays.
        alive = ".decayfit-%d-%s-abcdefgh.new" % (os.getpid(), self.start_ticks(os.getpid()))
        (self.folder / alive).write_bytes(b"another run's")
        result = self.run_program(["--fit", "a.txt", "--plot", "g.svg"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(temporaries(self.folder), [alive])
        self.assertWhole("g.svg")

    @staticmethod
    def start_ticks(pid):
        text = Path("/proc/%d/stat" % pid).read_text()
        return text[text.rindex(")") + 2:].split()[19]

    def test_a_stopped_report_leaves_the_old_one_or_none(self):
        for old in (OLD, None):
            with self.subTest(old="kept" if old else "none"):
                report = self.folder / "r.txt"
                if old:
                    report.write_bytes(old)
                else:
                    report.unlink(missing_ok=True)
                program = self.start_program(["--fit", "-", "--report", "r.txt"],
                                             stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                             stderr=subprocess.DEVNULL)
                program.stdin.write(b"2\n0,1000\n")
                program.stdin.flush()
                self.wait_until(lambda: self.is_held("r.txt"), "hold on the report")
                program.terminate()
                self.assertEqual(program.wait(timeout=TIMEOUT), -signal.SIGTERM)
                program.stdin.close()
                self.assertEqual(report.read_bytes() if report.exists() else None, old)
                self.assertEqual(sorted(os.listdir(self.folder)),
                                 ["a.txt", "b.txt", "home"] + (["r.txt"] if old else []))


class Races(Case):
    """Two command lines onto one report: the second is refused, whether the
    report exists yet or not, and the first one's report is whole."""

    def test_two_command_lines_onto_one_report(self):
        for old in (None, OLD):
            with self.subTest(report="existing" if old else "new"):
                report = self.folder / "r.txt"
                if old:
                    report.write_bytes(old)
                else:
                    report.unlink(missing_ok=True)
                first = self.start_program(["--fit", "-", "--report", "r.txt"],
                                           stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.PIPE)
                first.stdin.write(b"2\n0,1000\n")
                first.stdin.flush()
                self.wait_until(lambda: self.is_held("r.txt"), "hold on the report")
                second = self.run_program(["--fit", "b.txt", "--report", "r.txt"])
                err = second.stderr.decode()
                self.assertEqual(second.returncode, 1, err)
                self.assertIn("«r.txt»", err)
                self.assertIn("файл отчёта занят другой запущенной копией программы", err)
                self.assertIn("Вычисление коэффициентов для «b.txt»", second.stdout.decode())
                first.stdin.write(b"10,500\n")
                first.stdin.close()
                self.assertEqual(first.wait(timeout=TIMEOUT), 0, first.stderr.read())
                first.stderr.close()
                self.assertEqual(report.read_bytes(), WORKED_TABLE)
                self.assertNoTemporaries()


class NamedPipes(Case):
    """A pipe named on the command line is read as standard input is; a FIFO
    that nobody writes to is an empty file, not a wait."""

    def test_process_substitution(self):
        result = subprocess.run(["bash", "-c", '"$0" --fit <(cat a.txt) --report r.txt',
                                 str(BINARY)], cwd=self.folder, env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("I0 = 999.9998", result.stdout.decode())
        self.assertEqual((self.folder / "r.txt").read_bytes(), WORKED_TABLE)

    def test_fifo_whose_writer_sends_late(self):
        # The writer holds the FIFO before the program opens it, and sends the
        # rest of the samples only later: the program waits for them, as it
        # waits for standard input, and ends with the writer.
        fifo = self.folder / "samples.fifo"
        os.mkfifo(fifo)
        writer = os.open(fifo, os.O_RDWR)
        try:
            os.write(writer, WORKED[:5])
            program = self.start_program(["--fit", "samples.fifo"], stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            time.sleep(0.5)
            self.assertIsNone(program.poll(), "ended before the samples came")
            os.write(writer, WORKED[5:])
        finally:
            os.close(writer)
        out, err = program.communicate(timeout=TIMEOUT)
        self.assertEqual(program.returncode, 0, err)
        self.assertIn("I0 = 999.9998", out.decode())

    def test_fifo_nobody_writes_to_ends_at_once(self):
        os.mkfifo(self.folder / "nobody.fifo")
        result = self.run_program(["--fit", "nobody.fifo"], timeout=20)
        self.assertEqual(result.returncode, 1)
        self.assertIn("«nobody.fifo»", result.stderr.decode())


class Escapes(Case):
    """No byte of an argument reaches the terminal raw, whatever the message."""

    ESCAPE = "\x1b]0;PWNED\x07"
    CASES = [
        ("qt_option_with_fit", ["--fit", "a.txt", "-style=" + ESCAPE]),
        ("qt_option_value_missing", ["-qwindowtitle" + ESCAPE]),
        ("qt_option_missing_its_value_last", ["--fit", "a.txt", "-style"]),
        ("unknown_option", ["--fit", "a.txt", "--" + ESCAPE]),
        ("unknown_short_option", ["-" + ESCAPE]),
        ("one_dash_for_two", ["-report" + ESCAPE]),
        ("file_name", ["--fit", ESCAPE + ".txt"]),
        ("report_name", ["--fit", "a.txt", "--report", "-" + ESCAPE]),
        ("format", ["--fit", "a.txt", "--format", ESCAPE]),
        ("model", ["--fit", "a.txt", "--model", ESCAPE]),
        ("number", ["--fit", "a.txt", "--background", ESCAPE]),
        ("title", ["--fit", "a.txt", "--title", ESCAPE * 40]),
        ("plot_format", ["--fit", "a.txt", "--plot", "g." + ESCAPE]),
        ("argument_without_fit", [ESCAPE]),
        ("time_unit_in_the_text", ["--fit", "a.txt", "--time-unit", ESCAPE]),
    ]

    def test_every_byte_shown_goes_through_the_escaper(self):
        for name, args in self.CASES:
            with self.subTest(name):
                result = self.run_program(args)
                self.assertEqual(control_bytes(result.stderr), [], result.stderr)
                self.assertEqual(control_bytes(result.stdout), [], result.stdout[:300])
                self.assertNotEqual(result.stderr + result.stdout, b"")


class LongTexts(Case):
    """A title or a time unit longer than a graph has room for: refused with
    a message from the command line; cut where it comes from a file's name."""

    def test_texts_beyond_their_limits_are_refused(self):
        for option, limit in (("--title", 200), ("--time-unit", 40)):
            for length, status in ((limit, 0), (limit + 1, 2), (60000, 2)):
                with self.subTest(option=option, length=length):
                    result = self.run_program(["--fit", "a.txt", option, "д" * length, "--plot",
                                               "g.svg"])
                    err = result.stderr.decode()
                    self.assertEqual(result.returncode, status, err)
                    if status == 2:
                        self.assertIn("«%s» длиной %d знаков, а можно не больше %d"
                                      % (option, length, limit), err)
                        self.assertFalse((self.folder / "g.svg").exists())
                    else:
                        self.assertWhole("g.svg")
                        (self.folder / "g.svg").unlink()

    def test_a_long_file_name_is_cut_in_the_title(self):
        folder = self.folder
        for k in range(12):
            folder = folder / ("папка" * 20)
        folder.mkdir(parents=True)
        (folder / "a.txt").write_bytes(WORKED)
        name = os.path.relpath(folder / "a.txt", self.folder)
        result = self.run_program(["--fit", name, "--plot", "g.svg"])
        self.assertEqual(result.returncode, 0, result.stderr)
        svg = (self.folder / "g.svg").read_text()
        title = svg[svg.index("<title>") + 7:svg.index("</title>")]
        self.assertEqual(len(title), 200)
        self.assertTrue(title.endswith("…"))


class Messages(Case):
    """Messages that name the real cause."""

    def test_causes(self):
        cases = [
            ("dead_time_ratio_beyond_the_numbers", b"3\n0,1000\n1,500\n2,250\n",
             ["--dead-time", "1e300", "--interval", "1e-300"],
             "n·τ/Δt больше любого числа (переполнение) — не меньше 1", "не определено"),
            ("times_too_small_for_singles", b"2\n1e-40,1000\n2e-40,500\n", [],
             "времена отсчётов слишком малы", "интенсивности"),
        ]
        for name, samples, options, said, not_said in cases:
            with self.subTest(name):
                (self.folder / "s.txt").write_bytes(samples)
                result = self.run_program(["--fit", "s.txt", *options])
                err = result.stderr.decode()
                self.assertEqual(result.returncode, 1, err)
                self.assertIn(said, err)
                self.assertNotIn(not_said, err)


class InjectedFailures(Case):
    """A write that fails at the k-th call (at once, or after half its bytes,
    as a disk that fills), a signal just before the k-th write, a rename that
    fails: the report goes in place whole or not at all, the graphs all or
    none, and nothing is left."""

    FILES = ["a.txt", "b.txt", "a.txt"]
    # The report is written once per file fitted, each graph once: writes 1-3
    # are the report's, 4-6 the graphs'.
    REPORT_WRITES = 3
    WRITES = 6

    def setUp(self):
        super().setUp()
        (self.folder / "out").mkdir()

    def prepare_old_outputs(self):
        out = self.folder / "out"
        for path in out.iterdir():
            path.unlink()
        (out / "r.txt").write_bytes(OLD)
        for k in (1, 2, 3):
            (out / ("g-%d.svg" % k)).write_bytes(b"old graph %d" % k)

    def run_injected(self, env):
        self.prepare_old_outputs()
        return self.run_program(["--fit", *self.FILES, "--report", "out/r.txt",
                                 "--plot", "out/g.svg"], env=env)

    def assertOutputs(self, report_new, graphs_new):
        out = self.folder / "out"
        self.assertEqual((out / "r.txt").read_bytes(),
                         WORKED_TABLE + GROWING_TABLE + WORKED_TABLE if report_new else OLD)
        for k in (1, 2, 3):
            data = (out / ("g-%d.svg" % k)).read_bytes()
            if graphs_new:
                self.assertTrue(data.startswith(b"<?xml"), k)
            else:
                self.assertEqual(data, b"old graph %d" % k)
        # Nothing else, of whatever name.
        self.assertEqual(sorted(os.listdir(out)), ["g-1.svg", "g-2.svg", "g-3.svg", "r.txt"])

    def test_all_writes_counted(self):
        # The count the tables below rest on: one more write fails nothing.
        env = self.preloaded(FAILING_WRITES, DECAYFIT_FAIL_WRITE_TO="*/out/*",
                             DECAYFIT_FAIL_WRITE_AT=self.WRITES + 1)
        result = self.run_injected(env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertOutputs(True, True)
        env["DECAYFIT_FAIL_WRITE_AT"] = str(self.WRITES)
        self.assertEqual(self.run_injected(env).returncode, 1)

    def test_a_write_that_fails(self):
        for k in range(1, self.WRITES + 1):
            for half in (False, True):
                with self.subTest(write=k, half_written=half):
                    variables = dict(DECAYFIT_FAIL_WRITE_TO="*/out/*", DECAYFIT_FAIL_WRITE_AT=k)
                    if half:
                        variables["DECAYFIT_FAIL_WRITE_HALF"] = 1
                    result = self.run_injected(self.preloaded(FAILING_WRITES, **variables))
                    err = result.stderr.decode()
                    self.assertEqual(result.returncode, 1, err)
                    self.assertIn("на диске нет места", err)
                    self.assertIn("Вычисление коэффициентов для «b.txt»", result.stdout.decode())
                    # The report failing is its own error: the graphs go on.
                    self.assertOutputs(k > self.REPORT_WRITES, k <= self.REPORT_WRITES)

    def test_a_signal_at_a_write(self):
        for k in range(1, self.WRITES + 1):
            for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
                with self.subTest(write=k, signal=sig.name):
                    result = self.run_injected(self.preloaded(
                        FAILING_WRITES, DECAYFIT_FAIL_WRITE_TO="*/out/*",
                        DECAYFIT_SIGNAL_AT_WRITE=k, DECAYFIT_SIGNAL=int(sig)))
                    self.assertEqual(result.returncode, -sig, result.stderr)
                    self.assertOutputs(k > self.REPORT_WRITES, False)

    def test_a_rename_that_fails(self):
        for target, report_new, graphs_new in (("*out/r.txt", False, True),
                                               ("*out/g-1.svg", True, False),
                                               ("*out/g-3.svg", True, False)):
            with self.subTest(target=target):
                result = self.run_injected(self.preloaded(FAILING_RENAME,
                                                          DECAYFIT_FAIL_RENAME_TO=target))
                err = result.stderr.decode()
                self.assertEqual(result.returncode, 1, err)
                self.assertIn("не поставлен на место из временного: ошибка ввода-вывода", err)
                self.assertOutputs(report_new, graphs_new)


class Limits(Case):
    """Memory, descriptor and stack limits swept in steps: every run ends
    with its outputs whole, or with a clear message and status 1; never a
    crash, an abort or a hang, and nothing is left."""

    def limited(self, resource_name, soft, hard=None):
        def limit():
            resource.setrlimit(resource_name, (soft, soft if hard is None else hard))
        return limit

    def sweep(self, args, kilobytes, outputs, report=None):
        if SANITIZED:
            self.skipTest("the sanitizers' shadow memory does not fit under the limits")
        for limit in kilobytes:
            with self.subTest(limit_kb=limit):
                for name in outputs:
                    (self.folder / name).unlink(missing_ok=True)
                if report:
                    (self.folder / "r.txt").write_bytes(OLD)
                result = self.run_program(args, preexec_fn=self.limited(resource.RLIMIT_AS,
                                                                        limit * 1024))
                err = result.stderr.decode()
                self.assertIn(result.returncode, (0, 1), "status %d: %s"
                              % (result.returncode, err[-500:]))
                if result.returncode == 0:
                    for name in outputs:
                        self.assertWhole(name)
                else:
                    self.assertRegex(err, "памяти")
                    for name in outputs:
                        self.assertFalse((self.folder / name).exists(), name)
                if report:
                    self.assertIn((self.folder / "r.txt").read_bytes(), (OLD, report))
                self.assertNoTemporaries()

    def test_graphs_under_a_memory_limit(self):
        for plot, top in (("g.png", 130000), ("g.svg", 130000), ("g.pdf", 160000)):
            with self.subTest(plot=plot):
                self.sweep(["--fit", "a.txt", "--plot", plot], range(70000, top, 2500), [plot])

    def test_json_and_models_under_a_memory_limit(self):
        (self.folder / "big.txt").write_bytes(big_samples(20000))
        self.sweep(["--fit", "big.txt", "--format", "json"], range(10000, 60000, 4000), [])
        # The models change nothing of the report's table.
        expected = self.run_program(["--fit", "big.txt", "--report", "r.txt"])
        self.assertEqual(expected.returncode, 0)
        whole = (self.folder / "r.txt").read_bytes()
        self.sweep(["--fit", "big.txt", "--report", "r.txt", "--model", "two",
                    "--fit-background", "--format", "json"], range(10000, 60000, 4000), [],
                   report=whole)

    def test_graphs_under_descriptor_and_stack_limits(self):
        cases = [
            ("open_files_4", resource.RLIMIT_NOFILE, 4, None, 1, "ulimit -n 4"),
            ("open_files_8", resource.RLIMIT_NOFILE, 8, None, 1, "ulimit -n 8"),
            ("open_files_8_raised", resource.RLIMIT_NOFILE, 8, 1024, 0, None),
            ("stack_32_kib", resource.RLIMIT_STACK, 32 * 1024, None, 1, "32 КиБ (ulimit -s)"),
            ("stack_64_kib", resource.RLIMIT_STACK, 64 * 1024, None, 1, "64 КиБ (ulimit -s)"),
            ("stack_32_kib_raised", resource.RLIMIT_STACK, 32 * 1024, resource.RLIM_INFINITY,
             0, None),
        ]
        for name, which, soft, hard, status, said in cases:
            # The sanitizers' frames overflow a stack this small in the fit
            # already, and their checks of memory need descriptors (a pipe).
            if SANITIZED and hard is None:
                continue
            for plot in ("g.png", "g.svg", "g.pdf"):
                with self.subTest(name, plot=plot):
                    result = self.run_program(["--fit", "a.txt", "--plot", plot],
                                              preexec_fn=self.limited(which, soft, hard))
                    err = result.stderr.decode()
                    self.assertEqual(result.returncode, status, err)
                    if said:
                        self.assertIn(said, err)
                        self.assertEqual(len(err.splitlines()), 1, err)
                        self.assertFalse((self.folder / plot).exists())
                    else:
                        self.assertWhole(plot)
                        (self.folder / plot).unlink()
                    self.assertNoTemporaries()


if __name__ == "__main__":
    sys.exit(program_case.run_tests(__doc__, "BINARY", "FAILING_WRITES", "FAILING_RENAME",
                                    ignore=("--sanitized",)))
