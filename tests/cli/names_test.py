#!/usr/bin/env python3
"""Names and numbers as the real program gives them, with no display.

Usage: names_test.py DECAYFIT_BINARY

Names are bytes. One that is no UTF-8, or that holds control characters,
is shown escaped (\\xE9, \\x1B) in every message, heading, CSV and JSON
field and graph title, so that it cannot drive a terminal; valid UTF-8
shows as it is. Each JSON number is the shortest text that reads back as
the same double. Standard library only.
"""

import csv
import io
import json
import math
import os
import struct
import subprocess
import sys

import program_case

BINARY = None

SAMPLES = b"2\n0,1000\n10,500\n"

# Each name as bytes, and the text every output must show for it.
NAMES = [
    ("latin1_byte", b"lat\xe9.txt", "lat\\xE9.txt"),
    ("cp1251_letters", b"\xee\xf2\xf1\xf7\xb8\xf2.txt", "\\xEE\\xF2\\xF1\\xF7\\xB8\\xF2.txt"),
    ("colour_sequence", b"a\x1b[31mred\x1b[0m.txt", "a\\x1B[31mred\\x1B[0m.txt"),
    ("title_sequence", b"\x1b]0;owned\x07.txt", "\\x1B]0;owned\\x07.txt"),
    ("clear_screen", b"x\x1b[2J\x1b[H.txt", "x\\x1B[2J\\x1B[H.txt"),
    ("newline", b"two\nlines.txt", "two\\x0Alines.txt"),
    ("carriage_return", b"back\rover.txt", "back\\x0Dover.txt"),
    ("delete", b"del\x7f.txt", "del\\x7F.txt"),
    ("c1_control", b"c1\xc2\x9b2J.txt", "c1\\u009B2J.txt"),
    ("cyrillic_utf8", "отсчёты.txt".encode(), "отсчёты.txt"),
    ("plain", b"counts.txt", "counts.txt"),
]

# Bytes no output may hold: C0 controls but the line end, DEL.
FORBIDDEN = bytes(range(0x20)).replace(b"\n", b"") + b"\x7f"


def is_utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


class Names(program_case.ProgramCase):
    folder_prefix = "decayfit-names-"

    def run_program(self, *args, cwd=None):
        result = subprocess.run([str(BINARY), *args], cwd=cwd or self.folder, env=self.env,
                                capture_output=True, timeout=120)
        return result.returncode, result.stdout, result.stderr

    def assert_clean(self, data, raw, shown, what):
        """Valid UTF-8, none of the forbidden bytes, and not the raw name
        unless it shows as it is."""
        self.assertTrue(is_utf8(data), f"{what} is no UTF-8: {data!r}")
        for byte in FORBIDDEN:
            self.assertNotIn(bytes([byte]), data, f"{what} holds {byte:#04x}: {data!r}")
        if raw != shown.encode():
            self.assertNotIn(raw, data, what)

    def test_a_folder_name_in_a_message(self):
        # The folder comes from the system, not from the command line.
        for case, raw, shown in NAMES:
            with self.subTest(case):
                folder = self.folder / os.fsdecode(raw)
                folder.mkdir()
                status, out, err = self.run_program("--fit", "missing.txt", cwd=folder)
                self.assertEqual(status, 1)
                self.assertEqual(out, b"")
                self.assert_clean(err, raw, shown, "stderr")
                self.assertEqual(err.count(b"\n"), 1, err)
                self.assertIn(f"в папке «{self.folder}/{shown}»".encode(), err)

    def test_a_missing_file_and_a_report_in_a_missing_folder(self):
        for case, raw, shown in NAMES:
            with self.subTest(case):
                status, out, err = self.run_program(b"--fit", raw)
                self.assertEqual(status, 1)
                self.assert_clean(err, raw, shown, "stderr")
                self.assertEqual(err.count(b"\n"), 1, err)
                self.assertIn(f"файл «{shown}» не найден".encode(), err)
                (self.folder / "a.txt").write_bytes(SAMPLES)
                status, out, err = self.run_program(b"--fit", b"a.txt", b"--report",
                                                    raw + b"/res.txt")
                self.assertNotEqual(status, 0)
                self.assert_clean(err, raw, shown, "stderr")
                self.assert_clean(out, raw, shown, "stdout")
                self.assertIn(f"«{shown}/res.txt»".encode(), err)
                self.assertFalse((self.folder / os.fsdecode(raw)).exists())

    def test_a_fitted_file_in_the_heading_csv_json_graph_and_warning(self):
        for case, raw, shown in NAMES:
            with self.subTest(case):
                name = os.fsdecode(raw)
                # A third pair, which is not read and is warned of.
                (self.folder / name).write_bytes(SAMPLES + b"20,250\n")

                status, out, err = self.run_program("--fit", name)
                self.assertEqual(status, 0, err)
                self.assert_clean(out, raw, shown, "text")
                self.assert_clean(err, raw, shown, "warning")
                self.assertEqual(out.decode().split("\n")[0],
                                 f"Вычисление коэффициентов для «{shown}»")
                self.assertIn(f"предупреждение: в файле «{shown}» после 2-й пары".encode(), err)

                status, out, err = self.run_program("--fit", name, "--format", "csv")
                self.assertEqual(status, 0, err)
                self.assert_clean(out, raw, shown, "CSV")
                rows = list(csv.DictReader(io.StringIO(out.decode(), newline="")))
                self.assertEqual([row["file"] for row in rows], [shown])

                status, out, err = self.run_program("--fit", name, "--format", "json")
                self.assertEqual(status, 0, err)
                self.assert_clean(out, raw, shown, "JSON")
                self.assertEqual([f["file"] for f in json.loads(out)["files"]], [shown])

                status, out, err = self.run_program("--fit", name, "--plot", "graph.svg")
                self.assertEqual(status, 0, err)
                graph = (self.folder / "graph.svg").read_bytes()
                self.assert_clean(graph, raw, shown, "graph")
                self.assertIn(f"<title>{shown}</title>".encode(), graph)
                (self.folder / name).unlink()

    def test_a_failed_file_in_json(self):
        for case, raw, shown in NAMES:
            with self.subTest(case):
                name = os.fsdecode(raw)
                (self.folder / name).write_bytes(b"2\n0,1000\n")
                status, out, err = self.run_program("--fit", name, "--format", "json")
                self.assertEqual(status, 1)
                self.assert_clean(out, raw, shown, "JSON")
                entry, = json.loads(out)["files"]
                self.assertEqual(entry["file"], shown)
                self.assertEqual(entry["error"]["number"], 62)
                self.assertIn(f"«{shown}»", entry["error"]["message"])
                (self.folder / name).unlink()


def single(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def significant_digits(text):
    mantissa = text.lstrip("-").lower().split("e")[0].replace(".", "")
    return len(mantissa.strip("0")) or 1


class JsonNumbers(program_case.ProgramCase):
    folder_prefix = "decayfit-json-"

    def test_each_number_is_the_shortest_text_of_its_double(self):
        # Times whose doubles need 17 digits, and one above 2^53 whose
        # shortest digits padded with zeros would name another integer.
        big = 41036509842767872
        (self.folder / "big.txt").write_bytes(
            f"4\n0,1000\n0.1,990\n0.3,970\n{big},1\n".encode())
        result = subprocess.run([str(BINARY), "--fit", "big.txt", "--format", "json"],
                                cwd=self.folder, env=self.env, capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr)
        numbers = []

        def keep(kind):
            def parse(text):
                numbers.append((kind, text))
                return float(text)
            return parse

        document = json.loads(result.stdout, parse_int=keep("int"), parse_float=keep("float"))
        self.assertEqual(json.loads(result.stdout)["files"][0]["rows"][3]["time"], big)
        self.assertEqual([row["time"] for row in document["files"][0]["rows"]],
                         [single(0), single(0.1), single(0.3), single(big)])
        self.assertEqual({kind for kind, _ in numbers}, {"int", "float"})
        for kind, text in numbers:
            with self.subTest(text):
                value = float(text)
                self.assertTrue(math.isfinite(value))
                if kind == "int":
                    # An integer is written as the double's exact value.
                    self.assertEqual(int(text), int(value))
                else:
                    # No more digits than the shortest text that reads back.
                    self.assertLessEqual(significant_digits(text),
                                         significant_digits(repr(value)))


if __name__ == "__main__":
    sys.exit(program_case.run_tests(__doc__, "BINARY"))
