#!/usr/bin/env python3
"""Output that does not arrive is no success, and names are the bytes given.

Usage: output_errors_test.py DECAYFIT_BINARY

The real program with no display, in a fresh folder for each case: standard
output that cannot be written (/dev/full, a pipe whose reader has gone while
SIGPIPE is ignored) fails with one message; a pipe closed under the default
SIGPIPE ends the program quietly; a graph with no font to draw its texts is
an error; file names that are not UTF-8 are opened and created as given.
Standard library only.
"""

import os
import shutil
import signal
import subprocess
import sys
from pathlib import Path

import program_case

BINARY = None

WORKED = b"2\n0,1000\n10,500\n"


def big_samples(count=20000):
    """A file whose output is far larger than any stdio buffer or pipe, of
    counts the law describes (nothing to warn of)."""
    lines = [str(count)] + ["%d %d" % (k, round(100000 * 2 ** (-k / 40000)))
                            for k in range(count)]
    return ("\n".join(lines) + "\n").encode()


def ignore_sigpipe():
    signal.signal(signal.SIGPIPE, signal.SIG_IGN)


class Case(program_case.ProgramCase):
    folder_prefix = "decayfit-output-"

    def setUp(self):
        super().setUp()
        (self.folder / "a.txt").write_bytes(WORKED)
        (self.folder / "big.txt").write_bytes(big_samples())

    def run_program(self, args, stdout, env=None, preexec_fn=None):
        result = subprocess.run([str(BINARY), *args], cwd=self.folder, env=env or self.env,
                                stdin=subprocess.DEVNULL, stdout=stdout, stderr=subprocess.PIPE,
                                preexec_fn=preexec_fn, timeout=120)
        return result.returncode, result.stderr.decode()


# What each command line puts on standard output.
OUTPUTS = (
    ("text", ["--fit", "a.txt"]),
    ("text_larger_than_every_buffer", ["--fit", "big.txt", "a.txt"]),
    ("csv", ["--fit", "a.txt", "--format", "csv"]),
    ("csv_larger_than_every_buffer", ["--fit", "big.txt", "--format", "csv"]),
    ("json", ["--fit", "a.txt", "--format", "json"]),
    ("json_larger_than_every_buffer", ["--fit", "big.txt", "--format", "json"]),
    ("help", ["--help"]),
    ("version", ["--version"]),
)


class StandardOutput(Case):
    def closed_pipe(self):
        reader, writer = os.pipe()
        os.close(reader)
        self.addCleanup(os.close, writer)
        return writer

    def test_a_failed_write_is_one_message_and_status_1(self):
        if not os.path.exists("/dev/full"):
            self.skipTest("no /dev/full")
        sinks = (
            ("dev_full", lambda: open("/dev/full", "wb"), None, "на диске нет места"),
            ("closed_pipe_with_sigpipe_ignored", None, ignore_sigpipe,
             "читающая сторона канала закрыта"),
        )
        for sink, opener, preexec, cause in sinks:
            for output, args in OUTPUTS:
                with self.subTest(sink=sink, output=output):
                    if opener is not None:
                        with opener() as out:
                            status, err = self.run_program(args, out, preexec_fn=preexec)
                    else:
                        status, err = self.run_program(args, self.closed_pipe(),
                                                       preexec_fn=preexec)
                    self.assertEqual(status, 1, err)
                    self.assertEqual(err.splitlines(),
                                     ["decayfit: запись на стандартный вывод не удалась: " + cause])

    def test_a_closed_pipe_under_the_default_sigpipe_is_a_quiet_end(self):
        for output, args in OUTPUTS:
            with self.subTest(output=output):
                status, err = self.run_program(args, self.closed_pipe())
                self.assertEqual(status, -signal.SIGPIPE, err)
                self.assertEqual(err, "")

    def test_head_takes_the_first_line_and_nothing_is_said(self):
        result = subprocess.run(["sh", "-c", '"$0" --fit big.txt a.txt | head -n 1', str(BINARY)],
                                cwd=self.folder, env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(), "Вычисление коэффициентов для «big.txt»\n")
        self.assertEqual(result.stderr, b"")

    def test_output_that_arrives_is_a_success(self):
        for output, args in OUTPUTS:
            with self.subTest(output=output):
                status, err = self.run_program(args, subprocess.DEVNULL)
                self.assertEqual(status, 0, err)
                self.assertEqual(err, "")


class Fonts(Case):
    def test_a_graph_with_no_font_for_its_texts_is_an_error(self):
        # A fontconfig that knows no folder of fonts, and an empty folder
        # where Qt looks when fontconfig gives nothing.
        config = self.folder / "fonts.conf"
        config.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                          "<fontconfig><cachedir>%s</cachedir></fontconfig>\n"
                          % (self.folder / "font-cache"))
        (self.folder / "no-fonts").mkdir()
        env = dict(self.env, FONTCONFIG_FILE=str(config),
                   QT_QPA_FONTDIR=str(self.folder / "no-fonts"),
                   XDG_CACHE_HOME=str(self.folder / "cache"))
        for name in ("g.png", "g.svg", "g.pdf"):
            with self.subTest(plot=name):
                result = subprocess.run([str(BINARY), "--fit", "a.txt", "--plot", name],
                                        cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=120)
                err = result.stderr.decode()
                self.assertEqual(result.returncode, 1, err)
                self.assertIn("«%s»" % name, err)
                self.assertIn("не найден ни один шрифт", err)
                self.assertIn("fonts-dejavu-core", err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertFalse((self.folder / name).exists())
                # The fit itself is as good as ever.
                self.assertIn("«a.txt»", result.stdout.decode())


DEJAVU = Path("/usr/share/fonts/truetype/dejavu")


class FontCache(Case):
    """fontconfig never writes a cache that other programs share; it writes
    the program's own, which is made again when a scan cut short left it
    without the fonts; and a font other than the one asked for is said."""

    def font_setup(self, fonts):
        if not (DEJAVU / "DejaVuSans.ttf").exists():
            self.skipTest("fonts-dejavu-core is not installed")
        folder = self.folder / "fonts"
        folder.mkdir(exist_ok=True)
        for name in fonts:
            shutil.copy(DEJAVU / name, folder / name)
        shared = self.folder / "shared-cache"
        shared.mkdir(exist_ok=True)
        # Stands for /var/cache/fontconfig, which root may write.
        config = self.folder / "fonts.conf"
        config.write_text('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n'
                          "<fontconfig><dir>%s</dir><cachedir>%s</cachedir></fontconfig>\n"
                          % (folder, shared))
        return folder, shared, dict(self.env, FONTCONFIG_FILE=str(config),
                                    XDG_CACHE_HOME=str(self.folder / "cache"))

    def plot(self, env):
        result = subprocess.run([str(BINARY), "--fit", "a.txt", "--plot", "g.png"],
                                cwd=self.folder, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=120)
        return result.returncode, result.stderr.decode()

    @staticmethod
    def caches(folder):
        return sorted(p.name for p in folder.glob("*.cache-*")) if folder.exists() else []

    def test_the_shared_cache_is_never_written(self):
        _, shared, env = self.font_setup(["DejaVuSans.ttf", "DejaVuSans-Bold.ttf"])
        status, err = self.plot(env)
        self.assertEqual(status, 0, err)
        self.assertEqual(self.caches(shared), [])
        self.assertNotEqual(self.caches(self.folder / "cache" / "decayfit" / "fontconfig"), [])

    def test_an_own_cache_without_the_fonts_is_made_again(self):
        # The folder's cache is written while it has no fonts; the fonts come
        # with the folder's time kept, as a scan cut short would leave it.
        folder, shared, env = self.font_setup([])
        status, err = self.plot(env)
        self.assertEqual(status, 1, err)
        self.assertIn("не найден ни один шрифт", err)
        times = os.stat(folder)
        shutil.copy(DEJAVU / "DejaVuSans.ttf", folder / "DejaVuSans.ttf")
        os.utime(folder, ns=(times.st_atime_ns, times.st_mtime_ns))
        status, err = self.plot(env)
        self.assertEqual(status, 0, err)
        self.assertTrue((self.folder / "g.png").read_bytes().startswith(b"\x89PNG"))
        self.assertEqual(self.caches(shared), [])

    def test_another_font_is_said(self):
        _, _, env = self.font_setup(["DejaVuSerif.ttf"])
        status, err = self.plot(env)
        self.assertEqual(status, 0, err)
        self.assertEqual(err.splitlines(), [
            "decayfit: предупреждение: шрифта DejaVu Sans нет, надписи графиков нарисованы "
            "шрифтом «DejaVu Serif»; DejaVu Sans даёт пакет fonts-dejavu-core"])


# File names as bytes: each is read, and the report is made, under exactly
# those bytes.
NAMES = (
    ("latin1", b"lat\xe9.txt"),
    ("not_utf8", b"\xff\xfe\x80"),
    ("cp1251", b"\xe4\xe0\xed\xed\xfb\xe5.txt"),
    ("utf8", "данные № 1.txt".encode()),
    ("control_characters", b"a\x1b[31m\tb.txt"),
    ("starting_with_a_dash", b"-x.txt"),
)


class ByteNames(Case):
    def test_names_are_opened_and_made_as_given(self):
        for case, name in NAMES:
            with self.subTest(name=case):
                folder = os.fsencode(self.folder / case)
                os.mkdir(folder)
                report = name + b".res"
                with open(os.path.join(folder, name), "wb") as sample:
                    sample.write(WORKED)
                result = subprocess.run([os.fsencode(BINARY), b"--fit", b"--report",
                                         b"./" + report, b"--", name], cwd=folder,
                                        env=self.env, stdin=subprocess.DEVNULL,
                                        capture_output=True, timeout=120)
                self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))
                self.assertEqual(set(os.listdir(folder)), {name, report})
                with open(os.path.join(folder, report), "rb") as table:
                    self.assertTrue(table.read().startswith(b"      N "), case)


if __name__ == "__main__":
    sys.exit(program_case.run_tests(__doc__, "BINARY"))
