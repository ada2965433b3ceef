#!/usr/bin/env python3
"""The command-line mode of the real program, as a script or a user runs it.

Usage: fit_mode_test.py DECAYFIT_BINARY VERSION

VERSION is the one that --version must give, project()'s in CMake.

Every case runs the binary in a fresh folder with no X server and neither
DISPLAY nor QT_QPA_PLATFORM set: fitting, its reports and its plots need no
display. Standard library only.
"""

import csv
import io
import json
import subprocess
import sys
from xml.etree import ElementTree

import program_case

BINARY = None
VERSION = None

WORKED = "2\n0,1000\n10,500\n"
WORKED_LINES = [
    "y=I0*EXP(-0.693*x/t) ",
    "I0 = 999.9998",
    "T  = 9.997878",
    "      N            X             Yэ               Yр",
    "       01      00000.0        01000        01000   ",
    "       02      00010.0        00500        00500   ",
    "",
]
FILE_HEADER = "      N             X          Y\xfd            Y\xf0\r\n".encode("latin-1")
WORKED_TABLE = (FILE_HEADER + b"       01      00000.0        01000        01000   \r\n"
                + b"       02      00010.0        00500        00500   \r\n\r\n")
GROWING = "3\n0,1\n1,2\n2,4\n"
GROWING_TABLE = (FILE_HEADER + b"       01      00000.0        00001        00001   \r\n"
                 + b"       02      00001.0        00002        00002   \r\n"
                 + b"       03      00002.0        00004        00004   \r\n\r\n")
COUNTS = "5\n0,1000\n10,708\n20,499\n30,356\n40,250\n"


class FitMode(program_case.ProgramCase):
    folder_prefix = "decayfit-cli-"

    def write(self, name, text):
        path = self.folder / name
        path.write_bytes(text.encode() if isinstance(text, str) else text)
        return name

    def run_program(self, *args, stdin=b""):
        result = subprocess.run([str(BINARY), *args], cwd=self.folder, env=self.env,
                                input=stdin, capture_output=True, timeout=120)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def test_text_is_the_windows_list_under_a_heading_that_names_the_file(self):
        self.write("worked.txt", WORKED)
        status, out, err = self.run_program("--fit", "worked.txt")
        self.assertEqual(status, 0, err)
        lines = out.split("\n")
        self.assertEqual(lines[0], "Вычисление коэффициентов для «worked.txt»")
        self.assertEqual(lines[1:8], WORKED_LINES)
        self.assertIn("прямая МНК по ln y", out)
        # n = 2: no residual degree of freedom, said instead of a number.
        self.assertIn("при n = 2 у остатков нет степеней свободы", out)
        self.assertEqual(err, "")
        self.assertFalse((self.folder / "res.txt").exists(), "res.txt made by --fit")

    def test_counts_get_the_poisson_fit_and_the_interval(self):
        self.write("counts.txt", COUNTS)
        status, out, err = self.run_program("--fit", "counts.txt")
        self.assertEqual(status, 0, err)
        self.assertIn("пуассоновская подгонка максимального правдоподобия", out)
        self.assertIn("95 % доверительный интервал T (Стьюдент, 3 степени свободы): от ", out)
        self.assertIn("χ² Пирсона = ", out)
        self.assertIn("(3 степени свободы), χ²/ν = ", out)
        self.write("fraction.txt", "3\n0,10.5\n1,5.25\n2,2.625\n")
        status, out, _ = self.run_program("--fit", "fraction.txt")
        self.assertIn("не все интенсивности — целые числа (числа отсчётов)", out)

    def test_warnings_and_intervals_of_the_statistics(self):
        # Counts over a background of 400, a flat file whose slope interval
        # holds 0, and counts whose table T is many sigma off.
        background = [round(6000 * 2 ** (-3 * k / 20)) + 400 for k in range(30)]
        big = [round(2e7 * 2 ** (-k / 4096)) for k in range(16384)]
        cases = [
            ("background", background, [3 * k for k in range(30)],
             ["закон распада плохо описывает отсчёты: χ²/ν = ",
              " — проверьте фон, мёртвое время счётчика или вторую компоненту",
              "с погрешностями, умноженными на √(χ²/ν):",
              "\n  закон плохо описывает отсчёты (χ²/ν = "],
             ["для отчёта берите эту оценку", "T таблицы"]),
            ("flat", [100, 96, 104, 99, 103], list(range(5)),
             ["T ≤ -16 или T ≥ 28 (интервал наклона содержит 0)",
              # No decay within the error: the profile's interval is two rays, and
              # the quote gives none.
              "\nдля отчёта: T = -80 ± 270 (пуассоновская подгонка)\n"],
             ["плохо описывает", "T таблицы"]),
            ("big", big, list(range(16384)),
             ["T таблицы (одинарная точность, как в окне) отличается от точного на ",
              " σ; в отчёт идёт T из последней строки"],
             ["плохо описывает"]),
        ]
        for name, counts, times, present, absent in cases:
            with self.subTest(name):
                text = f"{len(counts)}\n" + "".join(f"{t},{c}\n" for t, c in zip(times, counts))
                self.write(name + ".txt", text)
                status, out, err = self.run_program("--fit", name + ".txt")
                self.assertEqual(status, 0, err)
                for part in present:
                    self.assertIn(part, out)
                for part in absent:
                    self.assertNotIn(part, out)

    def test_report_holds_every_table_as_the_window_writes_them(self):
        self.write("a.txt", WORKED)
        self.write("b.txt", GROWING)
        status, _, err = self.run_program("--fit", "a.txt", "b.txt", "--report", "tables.txt")
        self.assertEqual(status, 0, err)
        self.assertEqual((self.folder / "tables.txt").read_bytes(), WORKED_TABLE + GROWING_TABLE)

    def test_standard_input(self):
        status, out, err = self.run_program("--fit", "-", stdin=WORKED.encode())
        self.assertEqual(status, 0, err)
        # Named in the heading as in the messages.
        self.assertEqual(out.split("\n")[0], "Вычисление коэффициентов для «стандартный ввод»")
        self.assertEqual(out.split("\n")[1:8], WORKED_LINES)

    def test_a_failing_file_is_said_and_the_others_are_fitted(self):
        self.write("a.txt", WORKED)
        self.write("bad.txt", "2\n0,1000\n1O,500\n")
        self.write("b.txt", GROWING)
        status, out, err = self.run_program("--fit", "a.txt", "bad.txt", "missing.txt", "b.txt",
                                            "--report", "tables.txt")
        self.assertEqual(status, 1)
        self.assertIn("Ошибка 13: в файле «bad.txt» элемент 4 («1O») — не число", err)
        self.assertIn("Ошибка 53: файл «missing.txt» не найден в папке «%s»" % self.folder, err)
        self.assertIn("Вычисление коэффициентов для «a.txt»", out)
        self.assertIn("Вычисление коэффициентов для «b.txt»", out)
        self.assertNotIn("Вычисление коэффициентов для «bad.txt»", out)
        # The failed files are named in the summary after the fitted ones.
        summary = out[out.index("Итог: "):]
        self.assertIn("Ошибка 13: в файле «bad.txt» элемент 4 («1O») — не число", summary)
        self.assertIn("Ошибка 53: файл «missing.txt» не найден", summary)
        self.assertEqual((self.folder / "tables.txt").read_bytes(), WORKED_TABLE + GROWING_TABLE)

    def test_items_after_the_last_pair_give_a_warning(self):
        # A decimal comma: "10,500,5" is three items.
        self.write("comma.txt", "2\n0,1000\n10,500,5\n")
        status, out, err = self.run_program("--fit", "comma.txt")
        self.assertEqual(status, 0, err)
        self.assertIn("предупреждение: в файле «comma.txt» после 2-й пары есть ещё элементы", err)
        self.assertIn("десятичной запятой", err)
        self.assertEqual(out.split("\n")[1:8], WORKED_LINES)

    def test_csv(self):
        self.write("a.txt", WORKED)
        self.write("counts.txt", COUNTS)
        status, out, err = self.run_program("--fit", "a.txt", "counts.txt", "--format", "csv")
        self.assertEqual(status, 0, err)
        rows = list(csv.DictReader(io.StringIO(out)))
        self.assertEqual([r["file"] for r in rows], ["a.txt", "counts.txt"])
        # The table's single-precision figures under their own names, the
        # statistics' in double precision under I0 and T.
        self.assertEqual(float(rows[0]["table_I0"]), 999.9998168945312)  # the single 999.9998
        self.assertAlmostEqual(float(rows[0]["I0"]), 1000.0, delta=1e-9 * 1000.0)
        self.assertAlmostEqual(float(rows[0]["T"]), 10.0, delta=1e-9 * 10.0)
        self.assertEqual(rows[0]["sigma_T"], "")  # n = 2: undefined, left empty
        self.assertEqual(rows[0]["T95_kind"], "undefined")
        self.assertEqual(rows[0]["T95_low"], "")
        self.assertEqual(rows[1]["n"], "5")
        self.assertGreater(float(rows[1]["poisson_sigma_T"]), 0)
        self.assertEqual(rows[1]["T95_kind"], "bounded")
        self.assertLess(float(rows[1]["T95_low"]), float(rows[1]["T"]))
        self.assertGreater(float(rows[1]["T95_high"]), float(rows[1]["T"]))
        self.assertEqual(rows[1]["dof"], "3")
        self.assertEqual(rows[1]["poor_fit"], "0")
        self.assertAlmostEqual(float(rows[1]["chi2_per_dof"]) * 3, float(rows[1]["chi2"]),
                               delta=1e-9 * float(rows[1]["chi2"]))
        self.assertEqual(rows[0]["error"], "")

    def test_csv_has_a_row_for_every_file_in_order(self):
        self.write("a.txt", WORKED)
        self.write("bad.txt", "2\n0,1\n")
        status, out, err = self.run_program("--fit", "bad.txt", "a.txt", "missing.txt",
                                            "--format", "csv")
        self.assertEqual(status, 1)
        rows = list(csv.DictReader(io.StringIO(out)))
        self.assertEqual([r["file"] for r in rows], ["bad.txt", "a.txt", "missing.txt"])
        self.assertEqual([r["error_number"] for r in rows], ["62", "", "53"])
        self.assertIn("«bad.txt»", rows[0]["error"])
        self.assertIn("«missing.txt» не найден", rows[2]["error"])
        for failed in (rows[0], rows[2]):
            figures = {k: v for k, v in failed.items() if k not in ("file", "error_number", "error")}
            self.assertEqual(set(figures.values()), {""}, failed)
        self.assertEqual(rows[1]["n"], "2")

    def test_json(self):
        self.write("counts.txt", COUNTS)
        self.write("bad.txt", "")
        status, out, err = self.run_program("--fit", "counts.txt", "bad.txt", "--format", "json")
        self.assertEqual(status, 1)
        document = json.loads(out)
        good, bad = document["files"]
        self.assertEqual(good["n"], 5)
        self.assertEqual(len(good["rows"]), 5)
        self.assertEqual(good["rows"][1]["time"], 10)
        self.assertEqual(good["rows"][1]["text"], good["lines"][5])
        poisson = good["poisson_maximum_likelihood"]
        self.assertIsNotNone(poisson)
        self.assertEqual(poisson["dof"], 3)
        self.assertIs(poisson["poor_fit"], False)
        self.assertGreater(poisson["p_value"], 0.01)
        self.assertEqual(good["least_squares_on_ln_y"]["T_95"]["kind"], "bounded")
        self.assertIn("table_T", good)
        self.assertNotIn("fit", good)
        self.assertEqual(bad["error"]["number"], 62)
        self.assertIn("«bad.txt»", err)

    def test_plots_need_no_display(self):
        self.write("a.txt", COUNTS)
        self.write("b.txt", GROWING)
        for name, magic in (("p.svg", b"<?xml"), ("p.png", b"\x89PNG"), ("p.pdf", b"%PDF")):
            status, _, err = self.run_program("--fit", "a.txt", "--plot", name)
            self.assertEqual(status, 0, err)
            self.assertTrue((self.folder / name).read_bytes().startswith(magic), name)
        status, _, err = self.run_program("--fit", "a.txt", "b.txt", "--plot", "two.png")
        self.assertEqual(status, 0, err)
        self.assertTrue((self.folder / "two-1.png").is_file())
        self.assertTrue((self.folder / "two-2.png").is_file())

    def svg_of(self, name):
        """The texts of an SVG graph (one a group, as Qt writes a label) and
        its error bars: two-point polylines in the bars' colour."""
        svg = "{http://www.w3.org/2000/svg}"
        root = ElementTree.fromstring((self.folder / name).read_bytes())
        texts, bars = [], 0
        for group in root.iter(svg + "g"):
            text = "".join(t.text or "" for t in group.findall(svg + "text"))
            if text:
                texts.append(text)
            if group.get("stroke") == "#78a0c8":
                bars += sum(len(line.get("points", "").split()) == 2
                            for line in group.findall(svg + "polyline"))
        return texts, bars

    def test_the_graph_takes_the_title_the_unit_and_the_errors(self):
        self.write("counts.txt", COUNTS)
        self.write("rates.txt", "3\n0,1.5\n1,0.7\n2,0.36\n")
        cases = (
            (["counts.txt", "--title", "Распад <Ba>", "--time-unit", "мин"],
             "Распад <Ba>", "Время, мин", " мин", 5),
            (["rates.txt"], "rates.txt", "Время", "", 0),
        )
        for args, title, axis, unit, bars in cases:
            with self.subTest(title=title):
                status, _, err = self.run_program("--fit", *args, "--plot", "g.svg")
                self.assertEqual(status, 0, err)
                texts, drawn = self.svg_of("g.svg")
                self.assertIn(title, texts)
                self.assertIn(axis, texts)
                self.assertNotIn("Время x", texts)
                self.assertEqual(drawn, bars, "one bar for every count, none for rates")
                laws = [t for t in texts if t.startswith(("МНК по ln y: I0 = ", "Пуассон"))]
                self.assertEqual(len(laws), 2 if bars else 1, texts)
                for law in laws:
                    # I0 and T each with its error, the unit after T's.
                    self.assertRegex(law, r"I0 = [^,]+ ± [^,]+, T = \S+ ± \S+" + unit + "$")

    def test_the_graph_shows_the_values_the_text_gives(self):
        # One value per quantity: the legend's I0 and T, with their errors,
        # are the statistics' that the text prints, for each fit.
        self.write("counts.txt", COUNTS)
        status, out, err = self.run_program("--fit", "counts.txt", "--plot", "g.svg")
        self.assertEqual(status, 0, err)
        texts, _ = self.svg_of("g.svg")
        legend = {t.split(":")[0]: t.split(": ", 1)[1] for t in texts
                  if t.startswith(("МНК по ln y: ", "Пуассон"))}
        printed = []
        for line in out.splitlines():
            if line.startswith("    I0 = "):
                printed.append(line[len("    I0 = "):].removesuffix(" отсч."))
            elif line.startswith("    T  = "):
                printed[-1] = "I0 = %s, T = %s" % (printed[-1], line[len("    T  = "):])
        self.assertEqual(len(printed), 2, out)
        self.assertEqual(sorted(legend.values()), sorted(printed), (legend, out))

    def test_the_legend_gives_the_quote_for_the_law_quoted(self):
        # A poor fit: the quote's error is the scaled one, and so is the
        # legend's for the Poisson law; the line keeps its own.
        counts = [round(6000 * 2 ** (-3 * k / 20)) + 400 for k in range(30)]
        self.write("poor.txt", f"{len(counts)}\n" + "".join(
            f"{3 * k},{c}\n" for k, c in enumerate(counts)))
        status, out, err = self.run_program("--fit", "poor.txt", "--plot", "g.svg")
        self.assertEqual(status, 0, err)
        quote = next(line for line in out.splitlines() if line.startswith("для отчёта: T = "))
        quoted = quote[len("для отчёта: T = "):quote.index(" (")]
        texts, _ = self.svg_of("g.svg")
        poisson = next(t for t in texts if t.startswith("Пуассон"))
        self.assertTrue(poisson.endswith(", T = " + quoted), (poisson, quote))
        line_fit = next(t for t in texts if t.startswith("МНК по ln y"))
        self.assertFalse(line_fit.endswith(", T = " + quoted), (line_fit, quote))

    def test_the_time_unit_goes_into_the_text_csv_and_json(self):
        self.write("counts.txt", COUNTS)
        for unit, shown in (("мин", "мин"), (None, "")):
            with self.subTest(unit=unit):
                more = ["--time-unit", unit] if unit else []
                _, text, _ = self.run_program("--fit", "counts.txt", *more)
                halves = [line for line in text.splitlines() if line.startswith("    T  = ")]
                self.assertEqual(len(halves), 2, text)
                for line in halves:
                    if unit:
                        self.assertTrue(line.endswith(" " + unit), line)
                    else:
                        self.assertRegex(line, r"\d$")
                _, out, _ = self.run_program("--fit", "counts.txt", *more, "--format", "csv")
                self.assertEqual(next(csv.DictReader(io.StringIO(out)))["time_unit"], shown)
                _, out, _ = self.run_program("--fit", "counts.txt", *more, "--format", "json")
                self.assertEqual(json.loads(out)["files"][0]["time_unit"], unit)

    def test_wrong_command_lines_touch_no_file(self):
        self.write("a.txt", WORKED)
        for args in (["--bogus"], ["a.txt"], ["--fit"], ["--report", "r.txt"],
                     ["--fit", "a.txt", "--format", "xml"], ["--fit", "a.txt", "--plot", "p.gif"]):
            status, out, err = self.run_program(*args)
            self.assertEqual(status, 2, args)
            self.assertIn("decayfit --help", err, args)
            self.assertEqual(out, "", args)
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), ["a.txt", "home"])

    def test_help_and_version_show_no_window(self):
        for args, says in ((["--help"], "--fit"), (["--version"], "decayfit %s\n" % VERSION)):
            status, out, err = self.run_program(*args)
            self.assertEqual(status, 0, err)
            self.assertIn(says, out)
        self.assertFalse((self.folder / "res.txt").exists())

    def test_the_window_without_a_display_says_so_in_one_line(self):
        status, out, err = self.run_program()
        self.assertEqual(status, 1)
        self.assertEqual(err.count("\n"), 1, err)
        self.assertIn("нет дисплея", err)
        self.assertFalse((self.folder / "res.txt").exists())


if __name__ == "__main__":
    sys.exit(program_case.run_tests(__doc__, "BINARY", texts=("VERSION",)))
