#!/usr/bin/env python3
"""Outputs of the command-line mode never destroy inputs or earlier outputs.

Usage: file_safety_test.py DECAYFIT_BINARY FAILING_RENAME_LIBRARY [--sanitized]

One table of runs of the real binary, with no display, each in a fresh
folder: the files there before, the command line, and what must hold after
it: the exit status, the bytes of every file in the folder (and that no
other file, such as a temporary one, is left), the messages. The rename
double (LD_PRELOAD) fails the rename whose new name matches a pattern; the
full file system is a small tmpfs, mounted only when run as root.
Standard library only.
"""

import fcntl
import os
import resource
import subprocess
import sys
import tempfile
import unittest
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Optional

import private_font_cache
import program_case

BINARY = None
FAILING_RENAME = None

WORKED = b"2\n0,1000\n10,500\n"
GROWING = b"3\n0,1\n1,2\n2,4\n"
BAD = b"2\n0,1000\n1O,500\n"
HEADER = "      N             X          Y\xfd            Y\xf0\r\n".encode("latin-1")
WORKED_TABLE = (HEADER + b"       01      00000.0        01000        01000   \r\n"
                + b"       02      00010.0        00500        00500   \r\n\r\n")
GROWING_TABLE = (HEADER + b"       01      00000.0        00001        00001   \r\n"
                 + b"       02      00001.0        00002        00002   \r\n"
                 + b"       03      00002.0        00004        00004   \r\n\r\n")
OLD = b"an earlier report\r\n"
OLD_PLOTS = {"g-1.svg": b"old one", "g-2.svg": b"old two"}
# Enough pairs that neither the report nor the graph fits into the space left.
BIG = ("2000\n" + "".join("%d,%d\n" % (k, 100000 - 40 * k) for k in range(2000))).encode()


class Same:
    """The file holds the bytes it held before the run."""


class Starts:
    """A new file whose bytes start with `magic`."""

    def __init__(self, magic):
        self.magic = magic


class Link:
    """A symbolic link to `target`, whatever that holds."""

    def __init__(self, target):
        self.target = target


SAME = Same()
SVG = Starts(b"<?xml")
PNG = Starts(b"\x89PNG")
PDF = Starts(b"%PDF")


@dataclass
class Case:
    name: str
    before: dict                 # relative name -> bytes
    args: list
    status: int
    after: dict                  # every file afterwards -> bytes, SAME or Starts
    err: list = field(default_factory=list)      # in standard error
    out: list = field(default_factory=list)      # in standard output
    not_err: list = field(default_factory=list)  # never in standard error
    once: list = field(default_factory=list)     # exactly once in standard error
    stdin: Optional[str] = None                  # a file of the folder as standard input
    fail_rename: Optional[str] = None            # pattern of the rename that fails
    setup: Optional[Callable] = None             # (test, folder) -> None, may add cleanups
    root_only: bool = False
    open_files: Optional[int] = None             # RLIMIT_NOFILE of the run
    timeout: int = 120


def hard_link(name, to):
    def setup(test, folder):
        os.link(folder / to, folder / name)
    return setup


def symlink(name, to):
    def setup(test, folder):
        os.symlink(to, folder / name)
    return setup


def write_protected(name):
    def setup(test, folder):
        os.chmod(folder / name, 0o444)
    return setup


def held_like_a_window(name):
    """Holds the report as a running window holds its res.txt."""
    def setup(test, folder):
        handle = open(folder / name, "rb")
        test.addCleanup(handle.close)
        fcntl.flock(handle, fcntl.LOCK_EX | fcntl.LOCK_NB)
    return setup


def full_tmpfs(test, folder):
    """A small tmpfs at full/, its old files in place and a little space left."""
    if os.geteuid() != 0:
        test.skipTest("mounting a tmpfs needs root")
    mount = folder / "full"
    mount.mkdir()
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", str(mount)],
                          capture_output=True)
    if done.returncode != 0:
        test.skipTest("tmpfs not mounted: " + done.stderr.decode(errors="replace"))
    test.addCleanup(subprocess.run, ["umount", "-l", str(mount)], capture_output=True)
    (mount / "r.txt").write_bytes(OLD)
    for name, data in OLD_PLOTS.items():
        (mount / name).write_bytes(data)
    filler = os.open(mount / "filler", os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        while os.write(filler, b"\0" * 4096) > 0:
            pass
    except OSError:
        pass
    os.ftruncate(filler, max(0, os.fstat(filler).st_size - 12288))
    os.close(filler)


TWELVE = {"g-%02d.svg" % k: SVG for k in range(1, 13)}
del TWELVE["g-10.svg"]
# Graphs written under an open-file limit: 10 000, or a few hundred in a sanitizer
# build (--sanitized), whose every graph takes many times as long; the limit
# is met just as well by either.
SANITIZED = "--sanitized" in sys.argv
MANY = 300 if SANITIZED else 10000

CASES = [
    # The same file through several names: refused before anything is touched.
    Case("report_is_the_input", {"a.txt": WORKED}, ["--fit", "a.txt", "--report", "a.txt"], 2,
         {"a.txt": SAME}, err=["файл отчёта «a.txt» и входной файл «a.txt» — один и тот же файл"]),
    Case("report_is_the_input_through_dot_forms", {"a.txt": WORKED, "sub/keep": b""},
         ["--fit", "sub/../a.txt", "--report", "./a.txt"], 2, {"a.txt": SAME, "sub/keep": SAME},
         err=["«./a.txt»", "«sub/../a.txt»"]),
    Case("report_is_a_hard_link_of_the_input", {"a.txt": WORKED},
         ["--fit", "a.txt", "--report", "link.txt"], 2, {"a.txt": SAME, "link.txt": SAME},
         err=["«link.txt»", "«a.txt»"], setup=hard_link("link.txt", "a.txt")),
    Case("report_is_a_symlink_to_the_input", {"a.txt": WORKED},
         ["--fit", "a.txt", "--report", "s.txt"], 2, {"a.txt": SAME, "s.txt": SAME},
         err=["«s.txt»"], setup=symlink("s.txt", "a.txt")),
    Case("report_is_the_second_input", {"a1.txt": WORKED, "a2.txt": GROWING},
         ["--fit", "a1.txt", "a2.txt", "--report", "a2.txt"], 2,
         {"a1.txt": SAME, "a2.txt": SAME}, err=["«a2.txt»"]),
    Case("report_is_the_standard_input_file", {"in.txt": WORKED},
         ["--fit", "-", "--report", "in.txt"], 2, {"in.txt": SAME},
         err=["«in.txt»", "стандартный ввод"], stdin="in.txt"),
    Case("report_and_plot_are_one_new_file", {"a.txt": WORKED},
         ["--fit", "a.txt", "--report", "same.png", "--plot", "same.png"], 2, {"a.txt": SAME},
         err=["«same.png»"]),
    Case("plot_is_the_input", {"b.svg": WORKED}, ["--fit", "b.svg", "--plot", "b.svg"], 2,
         {"b.svg": SAME}, err=["файл графика «b.svg» и входной файл «b.svg»"]),
    Case("numbered_plot_is_the_second_input", {"a.txt": WORKED, "g-2.svg": GROWING},
         ["--fit", "a.txt", "g-2.svg", "--plot", "g.svg"], 2,
         {"a.txt": SAME, "g-2.svg": SAME}, err=["«g-2.svg»"]),
    Case("one_pdf_is_the_input", {"a.txt": WORKED, "b.txt": GROWING},
         ["--fit", "a.txt", "b.txt", "--plot", "a.txt.pdf", "--report", "b.txt"], 2,
         {"a.txt": SAME, "b.txt": SAME}, err=["«b.txt»"]),
    # A link to a file yet to be made is that file: a graph through a
    # dangling link to the report would write over the report.
    Case("plot_is_a_dangling_link_to_the_report", {"a.txt": WORKED},
         ["--fit", "a.txt", "--report", "r.txt", "--plot", "g.svg"], 2,
         {"a.txt": SAME, "g.svg": Link("r.txt")},
         err=["файл отчёта «r.txt» и файл графика «g.svg» — один и тот же файл"],
         setup=symlink("g.svg", "r.txt")),
    Case("report_is_a_link_to_a_dangling_link_to_the_plot", {"a.txt": WORKED},
         ["--fit", "a.txt", "--report", "r.txt", "--plot", "g.png"], 2,
         {"a.txt": SAME, "r.txt": Link("link"), "link": Link("g.png")}, err=["«g.png»"],
         setup=lambda test, folder: (symlink("r.txt", "link")(test, folder),
                                     symlink("link", "g.png")(test, folder))),
    Case("plot_through_a_dangling_link_makes_the_file_it_points_to", {"a.txt": WORKED},
         ["--fit", "a.txt", "--plot", "g.svg"], 0,
         {"a.txt": SAME, "g.svg": Link("made.svg"), "made.svg": SVG},
         setup=symlink("g.svg", "made.svg")),
    # A file protected against writing keeps its bytes and its protection.
    Case("write_protected_report", {"a.txt": WORKED, "prot.txt": OLD},
         ["--fit", "a.txt", "--report", "prot.txt"], 1, {"a.txt": SAME, "prot.txt": SAME},
         once=["«prot.txt»"], err=["файл защищён от записи"], out=["I0 = 999.9998"],
         setup=write_protected("prot.txt")),
    Case("write_protected_plot", {"a.txt": WORKED, "g.svg": b"old"},
         ["--fit", "a.txt", "--plot", "g.svg"], 1, {"a.txt": SAME, "g.svg": SAME},
         err=["«g.svg»", "файл защищён от записи"], setup=write_protected("g.svg")),
    # Names at the file system's limit: the temporaries' names are short.
    Case("names_of_242_to_255_bytes", {"a.txt": WORKED},
         ["--fit", "a.txt", "a.txt", "--report", "r" * 251 + ".txt", "--plot", "g" * 240 + ".png"],
         0, {"a.txt": SAME, "r" * 251 + ".txt": WORKED_TABLE + WORKED_TABLE,
             "g" * 240 + "-1.png": PNG, "g" * 240 + "-2.png": PNG}),
    # The folder missing from "x/../r.txt" is x.
    Case("report_past_a_missing_folder", {"a.txt": WORKED},
         ["--fit", "a.txt", "--report", "./x/../r.txt"], 1, {"a.txt": SAME},
         err=["/x» нет"]),
    Case("plot_past_a_missing_folder", {"a.txt": WORKED},
         ["--fit", "a.txt", "--plot", "./x/../g.svg"], 1, {"a.txt": SAME},
         err=["нет папки «", "/x»"]),

    # The same sample file twice is read twice; nothing is written over it.
    Case("same_input_twice_is_fitted_twice", {"a.txt": WORKED},
         ["--fit", "a.txt", "./a.txt", "--report", "r.txt"], 0,
         {"a.txt": SAME, "r.txt": WORKED_TABLE + WORKED_TABLE}),

    # The report: the tables of the files that fitted, or the old one as it was.
    Case("report_replaces_the_old_one", {"a.txt": WORKED, "b.txt": GROWING, "r.txt": OLD},
         ["--fit", "a.txt", "b.txt", "--report", "r.txt"], 0,
         {"a.txt": SAME, "b.txt": SAME, "r.txt": WORKED_TABLE + GROWING_TABLE}),
    Case("nothing_fitted_keeps_the_old_report", {"r.txt": OLD, "bad.txt": BAD},
         ["--fit", "missing.txt", "bad.txt", "--report", "r.txt"], 1,
         {"r.txt": SAME, "bad.txt": SAME}, err=["«missing.txt»", "«bad.txt»"]),
    Case("nothing_fitted_makes_no_report", {"bad.txt": BAD},
         ["--fit", "bad.txt", "--report", "r.txt"], 1, {"bad.txt": SAME}),
    Case("a_failing_file_is_left_out_of_report_and_plots",
         {"a.txt": WORKED, "bad.txt": BAD, "b.txt": GROWING, "r.txt": OLD},
         ["--fit", "a.txt", "bad.txt", "b.txt", "--report", "r.txt", "--plot", "g.svg"], 1,
         {"a.txt": SAME, "bad.txt": SAME, "b.txt": SAME,
          "r.txt": WORKED_TABLE + GROWING_TABLE, "g-1.svg": SVG, "g-3.svg": SVG},
         err=["«bad.txt»", "график «g-2.svg» не записан"]),
    Case("report_held_by_a_running_window", {"a.txt": WORKED, "res.txt": OLD},
         ["--fit", "a.txt", "--report", "res.txt"], 1, {"a.txt": SAME, "res.txt": SAME},
         once=["«res.txt»"], err=["занят другой запущенной копией"], out=["«a.txt»", "I0 = 999.9998"],
         setup=held_like_a_window("res.txt")),
    Case("report_in_a_missing_folder_is_its_own_error", {"a.txt": WORKED, "b.txt": GROWING},
         ["--fit", "a.txt", "b.txt", "--report", "nowhere/r.txt"], 1,
         {"a.txt": SAME, "b.txt": SAME}, once=["«nowhere/r.txt»"],
         out=["«a.txt»", "«b.txt»", "I0 = 999.9998"]),
    Case("report_that_cannot_be_renamed", {"a.txt": WORKED, "r.txt": OLD},
         ["--fit", "a.txt", "--report", "r.txt"], 1, {"a.txt": SAME, "r.txt": SAME},
         once=["«r.txt»"], err=["ошибка ввода-вывода"], not_err=["Unknown error"],
         out=["I0 = 999.9998"], fail_rename="r.txt"),

    # Plots: numbered by the FILE arguments, put in place all or none.
    Case("one_file_one_unnumbered_plot", {"a.txt": WORKED},
         ["--fit", "a.txt", "--plot", "g.png"], 0, {"a.txt": SAME, "g.png": PNG}),
    Case("several_files_one_pdf", {"a.txt": WORKED, "bad.txt": BAD, "b.txt": GROWING},
         ["--fit", "a.txt", "bad.txt", "b.txt", "--plot", "g.pdf"], 1,
         {"a.txt": SAME, "bad.txt": SAME, "b.txt": SAME, "g.pdf": PDF}, err=["«g.pdf»"]),
    Case("one_fitted_of_several_keeps_its_number", {"a.txt": WORKED, "bad.txt": BAD},
         ["--fit", "bad.txt", "a.txt", "--plot", "g.svg"], 1,
         {"a.txt": SAME, "bad.txt": SAME, "g-2.svg": SVG}, err=["график «g-1.svg» не записан"]),
    Case("numbers_padded_to_the_count", {"a.txt": WORKED, "bad.txt": BAD},
         ["--fit"] + ["a.txt"] * 9 + ["bad.txt", "a.txt", "a.txt"] + ["--plot", "g.svg"], 1,
         {"a.txt": SAME, "bad.txt": SAME, **TWELVE}, err=["график «g-10.svg» не записан"]),
    Case("second_of_three_plots_not_renamed",
         {"a.txt": WORKED, "b.txt": GROWING, "c.txt": WORKED, **OLD_PLOTS},
         ["--fit", "a.txt", "b.txt", "c.txt", "--plot", "g.svg"], 1,
         {"a.txt": SAME, "b.txt": SAME, "c.txt": SAME, "g-1.svg": SAME, "g-2.svg": SAME},
         err=["«g-2.svg»", "ошибка ввода-вывода"], not_err=["Unknown error", ".decayfit-plots"],
         fail_rename="g-2.svg"),
    Case("full_file_system_keeps_report_and_plots", {"big.txt": BIG},
         ["--fit", "big.txt", "big.txt", "--report", "full/r.txt", "--plot", "full/g.svg"], 1,
         {"big.txt": SAME, "full/r.txt": SAME, "full/g-1.svg": SAME, "full/g-2.svg": SAME,
          "full/filler": SAME},
         once=["«full/r.txt»"], err=["на диске нет места", "«full/g-"], out=["«big.txt»"],
         setup=full_tmpfs, root_only=True),
    Case("ten_thousand_graphs_under_64_open_files", {"a.txt": WORKED},
         ["--fit"] + ["a.txt"] * MANY + ["--plot", "g.svg"], 0,
         {"a.txt": SAME, **{"g-%0*d.svg" % (len(str(MANY)), k): SVG for k in range(1, MANY + 1)}},
         open_files=64, timeout=900),
]


def files_in(folder):
    """Every file below `folder` (symbolic links as themselves), by relative name."""
    found = {}
    for root, folders, names in os.walk(folder):
        folders[:] = [f for f in folders if f != "home"] if Path(root) == folder else folders
        for name in names + [f for f in folders if os.path.islink(os.path.join(root, f))]:
            path = Path(root) / name
            found[str(path.relative_to(folder))] = path
    return found


class FileSafety(unittest.TestCase):
    maxDiff = None

    def test_cases(self):
        for case in CASES:
            with self.subTest(case.name):
                self.run_case(case)

    def run_case(self, case):
        holder = tempfile.TemporaryDirectory(prefix="decayfit-safety-")
        self.addCleanup(holder.cleanup)
        folder = Path(holder.name)
        home = folder / "home"
        home.mkdir()
        for name, data in case.before.items():
            (folder / name).parent.mkdir(parents=True, exist_ok=True)
            (folder / name).write_bytes(data)
        if case.setup:
            case.setup(self, folder)
        before = {name: path.read_bytes() for name, path in files_in(folder).items()
                  if path.is_file()}
        modes = {name: path.lstat().st_mode for name, path in files_in(folder).items()}

        env = {**program_case.program_environment(home), **private_font_cache.environment()}
        if case.fail_rename:
            env["LD_PRELOAD"] = str(FAILING_RENAME)
            env["DECAYFIT_FAIL_RENAME_TO"] = case.fail_rename
            # A sanitized build would refuse a library loaded before its run time.
            env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                         "verify_asan_link_order=0"]))

        def limits():
            if case.open_files:
                resource.setrlimit(resource.RLIMIT_NOFILE, (case.open_files, case.open_files))

        stdin = open(folder / case.stdin, "rb") if case.stdin else subprocess.DEVNULL
        try:
            result = subprocess.run([str(BINARY), *case.args], cwd=folder, env=env, stdin=stdin,
                                    capture_output=True, timeout=case.timeout, preexec_fn=limits)
        finally:
            if case.stdin:
                stdin.close()
        out, err = result.stdout.decode(), result.stderr.decode()

        self.assertEqual(result.returncode, case.status, err[-2000:])
        for text in case.err:
            self.assertIn(text, err)
        for text in case.not_err:
            self.assertNotIn(text, err)
        for text in case.out:
            self.assertIn(text, out)
        if case.status == 2:
            self.assertEqual(out, "")
            self.assertEqual(err.count("один и тот же файл"), 1, err)
        for text in case.once:
            self.assertEqual(err.count(text), 1, err)

        found = files_in(folder)
        self.assertEqual(sorted(found), sorted(case.after))
        for name, expected in case.after.items():
            if isinstance(expected, Link):
                self.assertEqual(os.readlink(found[name]), expected.target, name)
                continue
            data = found[name].read_bytes()
            if isinstance(expected, Same):
                self.assertEqual(data, before[name], name)
                self.assertEqual(found[name].lstat().st_mode, modes[name], name)
            elif isinstance(expected, Starts):
                self.assertTrue(data.startswith(expected.magic), name)
            else:
                self.assertEqual(data, expected, name)


if __name__ == "__main__":
    sys.exit(program_case.run_tests(__doc__, "BINARY", "FAILING_RENAME", ignore=("--sanitized",)))
