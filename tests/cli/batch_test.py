#!/usr/bin/env python3
"""A teacher's batch on the real program: 200 student files of one isotope
(student_batch.py, a fixed seed), some spoiled as students spoil them. The
z of each file, the summary and the summary's picture against a reference
computed here; the failed files listed; the warnings in text, CSV, JSON and
on standard error; and the mistakes people make on the command line, as
named cases.

Usage: batch_test.py DECAYFIT_BINARY

Standard library only.
"""

import csv
import io
import json
import math
import re
import subprocess
import sys
from xml.etree import ElementTree

import program_case
import student_batch

BINARY = None
EXPECTED = student_batch.HALF_LIFE


# ---- the reference: the Poisson fit of the plain law, as a student would ----

def upper_gamma_ratio(a, x):
    """Q(a, x), the regularized upper incomplete gamma function (a series
    below a + 1, Lentz's continued fraction above)."""
    if x <= 0.0:
        return 1.0
    log_front = -x + a * math.log(x) - math.lgamma(a)
    if x < a + 1.0:
        term = total = 1.0 / a
        k = a
        while abs(term) > 1e-17 * abs(total):
            k += 1.0
            term *= x / k
            total += term
        return 1.0 - total * math.exp(log_front)
    tiny = 1e-300
    b = x + 1.0 - a
    c = 1.0 / tiny
    d = 1.0 / b
    h = d
    for i in range(1, 10000):
        an = -i * (i - a)
        b += 2.0
        d = an * d + b
        d = tiny if abs(d) < tiny else d
        c = b + an / c
        c = tiny if abs(c) < tiny else c
        d = 1.0 / d
        step = d * c
        h *= step
        if abs(step - 1.0) < 1e-16:
            break
    return math.exp(log_front) * h


def poisson_quote(times, counts):
    """T and its sigma of the maximum-likelihood fit of mu = exp(a + b t) to
    counts, the sigma scaled by sqrt(chi2/dof) wherever that exceeds 1 (what
    the program quotes for counts without a model)."""
    n = len(times)
    mean_t = sum(times) / n
    x = [t - mean_t for t in times]
    # The start: the line on ln y, then Newton's steps on the log-likelihood.
    ly = [math.log(c) for c in counts]
    sxx = sum(v * v for v in x)
    b = sum(v * w for v, w in zip(x, ly)) / sxx
    a = sum(ly) / n
    for _ in range(100):
        mu = [math.exp(a + b * v) for v in x]
        g0 = sum(c - m for c, m in zip(counts, mu))
        g1 = sum((c - m) * v for c, m, v in zip(counts, mu, x))
        h00 = sum(mu)
        h01 = sum(m * v for m, v in zip(mu, x))
        h11 = sum(m * v * v for m, v in zip(mu, x))
        det = h00 * h11 - h01 * h01
        da = (h11 * g0 - h01 * g1) / det
        db = (h00 * g1 - h01 * g0) / det
        a += da
        b += db
        if abs(da) < 1e-14 and abs(db) < 1e-14 * max(1.0, abs(b)):
            break
    mu = [math.exp(a + b * v) for v in x]
    h00, h01, h11 = sum(mu), sum(m * v for m, v in zip(mu, x)), sum(m * v * v
                                                                    for m, v in zip(mu, x))
    sigma_b = math.sqrt(h00 / (h00 * h11 - h01 * h01))
    chi2 = sum((c - m) ** 2 / m for c, m in zip(counts, mu))
    dof = n - 2
    if dof > 0 and chi2 > dof:
        sigma_b *= math.sqrt(chi2 / dof)
    t = -math.log(2.0) / b
    return t, math.log(2.0) / (b * b) * sigma_b


class Reference:
    """What the batch must give: each file's quote and z, the files off,
    the weighted mean of the rest, with chi^2 and p."""

    def __init__(self, files):
        self.quotes = {}
        self.failed = []
        for name, data, kind in files:
            read = student_batch.samples_as_read(data)
            if kind in student_batch.FAILS_WITH or read is None or min(read[1]) <= 0:
                self.failed.append(name)
                continue
            times, values, _ = read
            self.quotes[name] = poisson_quote(times, values)
        self.z = {name: (t - EXPECTED) / s for name, (t, s) in self.quotes.items()}
        self.off = sorted((n for n, z in self.z.items() if abs(z) > 3),
                          key=lambda n: -abs(self.z[n]))
        kept = [self.quotes[n] for n, z in self.z.items() if abs(z) <= 3]
        weights = [1.0 / s ** 2 for _, s in kept]
        self.mean = sum(w * t for w, (t, _) in zip(weights, kept)) / sum(weights)
        self.mean_error = 1.0 / math.sqrt(sum(weights))
        self.chi2 = sum(((t - self.mean) / s) ** 2 for t, s in kept)
        self.dof = len(kept) - 1
        self.p = upper_gamma_ratio(self.dof / 2.0, self.chi2 / 2.0)
        self.kept = len(kept)


def close(actual, expected, relative=1e-7):
    return abs(actual - expected) <= relative * max(1.0, abs(expected))


# ---- the summary's picture as its SVG has it ----

SVG = "{http://www.w3.org/2000/svg}"
MARK, OFF, WARNED = "#1f5fa0", "#d62728", "#a85a00"
BAR, EXPECTED_LINE = "#5b7fa6", "#2c8c2c"


def points_of(element):
    return [tuple(float(v) for v in p.split(",")) for p in element.get("points").split()]


def read_picture(data):
    """Marks (x, y, fill), bars and the expected line's polylines, triangles
    at the axis' edge, and texts (x, y, fill, text) of the picture."""
    root = ElementTree.fromstring(data)
    picture = {"marks": [], "bars": [], "expected": [], "frame": [], "edges": [], "texts": []}

    def walk(element, fill, stroke):
        fill = element.get("fill", fill)
        stroke = element.get("stroke", stroke)
        tag = element.tag.removeprefix(SVG)
        if tag == "circle":
            picture["marks"].append((float(element.get("cx")), float(element.get("cy")), fill))
        elif tag == "polyline":
            kind = {BAR: "bars", EXPECTED_LINE: "expected", "#000000": "frame"}.get(stroke)
            if kind:
                picture[kind].append(points_of(element))
        elif tag == "path":
            numbers = [float(v) for v in re.findall(r"-?[\d.]+", element.get("d"))]
            picture["edges"].append((list(zip(numbers[0::2], numbers[1::2])), fill))
        elif tag == "text":
            picture["texts"].append((float(element.get("x")), float(element.get("y")), fill,
                                     element.text or ""))
        for child in element:
            walk(child, fill, stroke)

    walk(root, None, None)
    return picture


class Batch(program_case.ProgramCase):
    folder_prefix = "decayfit-batch-"

    @classmethod
    def setUpClass(cls):
        cls.files = student_batch.batch()
        cls.kinds = {name: kind for name, _, kind in cls.files}
        cls.reference = Reference(cls.files)

    def setUp(self):
        super().setUp()
        for name, data, _ in self.files:
            (self.folder / name).write_bytes(data)
        self.names = [name for name, _, _ in self.files]

    def run_program(self, *args):
        result = subprocess.run([str(BINARY), *args], cwd=self.folder, env=self.env,
                                capture_output=True, timeout=300)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def run_batch(self, *args):
        return self.run_program("--fit", *self.names, "--expect", str(EXPECTED),
                                "--time-unit", "мин", *args)

    def test_the_batch_holds_every_kind_of_file(self):
        # Else the checks below prove less than they say.
        kinds = set(self.kinds.values())
        self.assertEqual(kinds, {"good"} | {kind for kind, _ in student_batch.SPOILED})
        r = self.reference
        for kind in ("wrong_isotope", "seconds", "swapped"):
            self.assertTrue(all(n in r.off for n, k in self.kinds.items() if k == kind), kind)
        self.assertGreater(r.kept, 150)

    def test_each_files_z_against_the_reference(self):
        status, out, err = self.run_batch("--format", "csv")
        self.assertEqual(status, 1, err)  # files failed
        rows = {row["file"]: row for row in csv.DictReader(io.StringIO(out))}
        self.assertEqual(list(rows), self.names)
        for name, z in self.reference.z.items():
            with self.subTest(name):
                row = rows[name]
                self.assertEqual(float(row["expected_T"]), EXPECTED)
                self.assertEqual(float(row["expected_T_error"]), 0.0)
                t, sigma = self.reference.quotes[name]
                self.assertTrue(close(float(row["quote_T"]), t), (row["quote_T"], t))
                self.assertTrue(close(float(row["quote_T_error"]), sigma))
                self.assertTrue(close(float(row["z"]), z), (row["z"], z))
        for name in self.reference.failed:
            self.assertEqual(rows[name]["z"], "")
            self.assertEqual(rows[name]["error_number"],
                             str(student_batch.FAILS_WITH[self.kinds[name]]))
        # CSV stays a line a file; its summary is on standard error.
        self.assertIn("Итог: файлов 200, подогнано %d, не подогнано %d\n"
                      % (len(self.reference.quotes), len(self.reference.failed)), err)
        self.assertNotIn("Итог", out)

    def test_the_summary_in_json_against_the_reference(self):
        status, out, err = self.run_batch("--format", "json")
        self.assertEqual(status, 1, err)
        document = json.loads(out)
        self.assertEqual(len(document["files"]), 200)
        summary = document["summary"]
        r = self.reference
        self.assertEqual((summary["given"], summary["fitted"], summary["failed"]),
                         (200, len(r.quotes), len(r.failed)))
        self.assertEqual([f["file"] for f in summary["failed_files"]], r.failed)
        for failed in summary["failed_files"]:
            number = student_batch.FAILS_WITH[self.kinds[failed["file"]]]
            self.assertTrue(failed["message"].startswith(f"Ошибка {number}: "), failed)
            self.assertIn(f"«{failed['file']}»", failed["message"])
        self.assertEqual(summary["expected_half_lives"], [{"T": EXPECTED, "T_error": 0.0}])
        self.assertEqual([f["file"] for f in summary["off_expected"]], r.off)
        for entry in summary["off_expected"]:
            self.assertTrue(close(entry["z"], r.z[entry["file"]]))
        (mean,) = summary["class_means"]
        self.assertEqual(mean["count"], r.kept)
        self.assertEqual(mean["dof"], r.dof)
        for key, value in (("T", r.mean), ("T_error", r.mean_error), ("chi2", r.chi2),
                           ("p_value", r.p), ("z", (r.mean - EXPECTED) / r.mean_error)):
            self.assertTrue(close(mean[key], value, 1e-6), (key, mean[key], value))
        self.assertEqual(summary["without_z"], [])
        # The files with warnings: the shifted and the swapped at least.
        warned = {f["file"]: f["warning_kinds"] for f in summary["warned_files"]}
        for name, kind in self.kinds.items():
            if kind == "decimal_comma":
                self.assertIn("items_left_over", warned[name])
            if kind == "swapped":
                self.assertIn("times_not_increasing", warned[name])
        for entry in document["files"]:
            if "error" not in entry:
                self.assertEqual(entry["warning_kinds"], warned.get(entry["file"], []))

    def test_the_text_summary_names_the_failed_the_far_and_the_mean(self):
        status, out, err = self.run_batch()
        self.assertEqual(status, 1, err)
        r = self.reference
        summary = out[out.index("Итог: "):]
        self.assertTrue(summary.startswith("Итог: файлов 200, подогнано %d, не подогнано %d\n"
                                           % (len(r.quotes), len(r.failed))), summary[:200])
        failed = summary[summary.index("не подогнаны"):summary.index("ожидаемый период")]
        self.assertEqual(re.findall(r"«(student_\d+\.txt)»", failed), r.failed)
        far = summary[summary.index("дальше 3 σ"):summary.index("среднее взвешенное")]
        self.assertEqual(re.findall(r"«(student_\d+\.txt)»", far), r.off)
        self.assertIn("среднее взвешенное по файлам с |z| ≤ 3 (%d): T = " % r.kept, summary)
        # The failed files are in the summary only: the text has no heading of theirs.
        for name in r.failed:
            self.assertNotIn("Вычисление коэффициентов для «%s»" % name, out)
        # Each fitted file says its z after its quote, with a minus sign below 0.
        for name in list(r.quotes)[:20]:
            part = out[out.index("Вычисление коэффициентов для «%s»" % name):]
            z = r.z[name]
            shown = ("−" if z < 0 else "+") + "%.1f" % abs(z)
            self.assertRegex(part, r"\nдля отчёта: T = [^\n]*\n(?:  σ умножена[^\n]*\n)?от ожидаемого 13\.1 мин: z = "
                             + re.escape(shown if shown not in ("+0.0", "−0.0") else "0.0"))

    def test_the_warnings_stand_in_every_format_and_on_standard_error(self):
        spoiled = {"decimal_comma": ("items_left_over", "после "),
                   "swapped": ("times_not_increasing", "похоже, столбцы перепутаны местами")}
        _, text, err = self.run_batch()
        _, csv_out, _ = self.run_batch("--format", "csv")
        _, json_out, _ = self.run_batch("--format", "json")
        rows = {row["file"]: row for row in csv.DictReader(io.StringIO(csv_out))}
        entries = {entry["file"]: entry for entry in json.loads(json_out)["files"]}
        for name, kind in self.kinds.items():
            if kind not in spoiled:
                continue
            with self.subTest(name=name, kind=kind):
                warning, words = spoiled[kind]
                start = text.index("Вычисление коэффициентов для «%s»" % name)
                own = text[start:text.index("\n\n", text.index("для отчёта", start))]
                self.assertIn("\n  предупреждение: в файле «%s» " % name, own)
                self.assertIn(words, own)
                self.assertIn(warning, rows[name]["warning_kinds"].split("; "))
                self.assertIn(words, rows[name]["warnings"])
                self.assertIn(warning, entries[name]["warning_kinds"])
                position = entries[name]["warning_kinds"].index(warning)
                self.assertIn(words, entries[name]["warnings"][position])
                self.assertIn("decayfit: предупреждение: " + entries[name]["warnings"][position],
                              err)
        # A good file warns of nothing.
        good = next(n for n, k in self.kinds.items() if k == "good" and n not in self.reference.off)
        self.assertEqual(rows[good]["warnings"], "")
        self.assertEqual(entries[good]["warnings"], [])

    def test_the_summary_picture_has_a_mark_and_a_bar_for_every_fitted_file(self):
        status, _, err = self.run_batch("--summary-plot", "class.svg")
        self.assertEqual(status, 1, err)
        picture = read_picture((self.folder / "class.svg").read_bytes())
        r = self.reference
        # The rows, top to bottom, as the names label them.
        labels = [(y, fill, text) for x, y, fill, text in picture["texts"]
                  if re.fullmatch(r"(⚠ )?student_\d+\.txt", text)]
        self.assertEqual([t.removeprefix("⚠ ") for _, _, t in labels], list(r.quotes))
        row_y = {t.removeprefix("⚠ "): y for y, _, t in labels}
        marks = {}
        for x, y, fill in picture["marks"]:
            name = next((n for n, ly in row_y.items() if abs(ly - 4.5 - y) < 6), None)
            if name is not None:
                marks.setdefault(name, []).append((x, fill))
        bars = {}
        for (x1, y1), (x2, y2) in picture["bars"]:
            name = next((n for n, ly in row_y.items() if abs(ly - 4.5 - y1) < 6), None)
            if name is not None:
                bars.setdefault(name, []).append((min(x1, x2), max(x1, x2)))
        # The axis: the scale of the picture from two files of the bulk,
        # then every mark, bar and the expected line on it.
        edges = {n for n, ly in row_y.items()
                 if any(abs(ly - 4.5 - p[0][1]) < 6 for p, _ in picture["edges"])}
        inside = [n for n in r.quotes if n not in edges]
        first, last = min(inside, key=lambda n: r.quotes[n][0]), max(inside,
                                                                     key=lambda n: r.quotes[n][0])
        (xa, _), = marks[first]
        (xb, _), = marks[last]
        scale = (xb - xa) / (r.quotes[last][0] - r.quotes[first][0])

        def x_of(t):
            return xa + (t - r.quotes[first][0]) * scale

        # The axis' ends: the frame's two lines down the rows.
        frame = sorted(line[0][0] for line in picture["frame"] if line[1][1] - line[0][1] > 100)
        left, right = frame[0], frame[-1]
        for name in inside:
            with self.subTest(name):
                (x, fill), = marks[name]
                t, sigma = r.quotes[name]
                self.assertAlmostEqual(x, x_of(t), delta=0.6)
                self.assertEqual(fill, OFF if name in r.off else MARK)
                # The 1 sigma bar, to the axis' ends at most.
                (low, high), = bars[name]
                self.assertAlmostEqual(low, max(left, x_of(t - sigma)), delta=0.6)
                self.assertAlmostEqual(high, min(right, x_of(t + sigma)), delta=0.6)
        # Files beyond the axis (seconds for minutes, another isotope, shifted
        # pairs) are triangles at its edge in their colour, with their value.
        self.assertTrue({n for n, k in self.kinds.items() if k in ("seconds", "wrong_isotope")}
                        <= edges)
        for name in edges:
            self.assertNotIn(name, marks)
            (points, fill), = [(p, f) for p, f in picture["edges"]
                               if abs(row_y[name] - 4.5 - p[0][1]) < 6]
            self.assertEqual(fill, OFF if name in r.off else MARK)
            t, _ = r.quotes[name]
            self.assertAlmostEqual(points[0][0], right - 2 if x_of(t) > right else left + 2,
                                   delta=0.6)
            self.assertFalse(left <= x_of(t) <= right, name)
        expected_lines = [line for line in picture["expected"] if line[1][1] - line[0][1] > 100]
        self.assertEqual(len(expected_lines), 1)
        self.assertAlmostEqual(expected_lines[0][0][0], x_of(EXPECTED), delta=0.6)
        # Files with warnings have "⚠" before their names; the failed are listed below.
        warned = {t.removeprefix("⚠ ") for _, _, t in labels if t.startswith("⚠ ")}
        for name, kind in self.kinds.items():
            if kind in ("decimal_comma", "swapped"):
                self.assertIn(name, warned)
        texts = [text for _, _, _, text in picture["texts"]]
        joined = "".join(texts)
        for name in r.failed:
            self.assertIn("«%s»" % name, joined)

    def test_sorted_by_z_and_drawn_as_png_and_pdf(self):
        status, _, err = self.run_batch("--summary-plot", "class.svg", "--summary-sort", "z")
        self.assertEqual(status, 1, err)
        picture = read_picture((self.folder / "class.svg").read_bytes())
        labels = [text.removeprefix("⚠ ") for _, _, _, text in picture["texts"]
                  if re.fullmatch(r"(⚠ )?student_\d+\.txt", text)]
        self.assertEqual(labels, sorted(self.reference.z, key=self.reference.z.get))
        for name, magic in (("class.png", b"\x89PNG\r\n\x1a\n"), ("class.pdf", b"%PDF")):
            status, _, err = self.run_batch("--summary-plot", name)
            self.assertEqual(status, 1, err)
            data = (self.folder / name).read_bytes()
            self.assertTrue(data.startswith(magic), name)
        png = (self.folder / "class.png").read_bytes()
        width, height = int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")
        self.assertEqual(width, 1200)
        self.assertGreater(height, 20 * 200)
        pages = re.findall(rb"/Type\s*/Page[^s]", (self.folder / "class.pdf").read_bytes())
        self.assertGreaterEqual(len(pages), 3)


class TwoComponents(program_case.ProgramCase):
    """--expect T1,T2 with --model two: a z for each, in CSV and JSON."""

    def test_each_half_life_against_its_own(self):
        # Activated silver over 600 s, the counts the law's own (no scatter).
        lines = ["61"] + ["%d,%d" % (10 * k, round(2000 * 2 ** (-10 * k / 24.6)
                                                   + 300 * 2 ** (-10 * k / 142.0)))
                          for k in range(61)]
        (self.folder / "ag.txt").write_text("\n".join(lines) + "\n")
        args = [str(BINARY), "--fit", "ag.txt", "--model", "two", "--expect", "142,24.6",
                "--expect-error", "3,0.5"]
        result = subprocess.run(args + ["--format", "json"], cwd=self.folder, env=self.env,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        entry = json.loads(result.stdout)["files"][0]
        expected, (t1, t2) = entry["expected"], entry["quote"]["half_lives"]
        # Ascending, with their errors as given.
        self.assertEqual((expected["T"], expected["T_error"], expected["T2"],
                          expected["T2_error"]), (24.6, 0.5, 142.0, 3.0))
        self.assertAlmostEqual(expected["z"], (t1["T"] - 24.6) / math.hypot(t1["T_error"], 0.5))
        self.assertAlmostEqual(expected["z2"], (t2["T"] - 142) / math.hypot(t2["T_error"], 3.0))
        result = subprocess.run(args + ["--format", "csv"], cwd=self.folder, env=self.env,
                                capture_output=True, timeout=120)
        row = next(csv.DictReader(io.StringIO(result.stdout.decode())))
        self.assertAlmostEqual(float(row["z2"]), expected["z2"])
        self.assertEqual(float(row["expected_T2"]), 142.0)
        result = subprocess.run(args, cwd=self.folder, env=self.env, capture_output=True,
                                timeout=120)
        self.assertRegex(result.stdout.decode(),
                         r"\nот ожидаемых 24\.60 ± 0\.50 и 142\.0 ± 3\.0: z1 = \S+, z2 = \S+\n")


class Mistakes(program_case.ProgramCase):
    """The mistakes people make, each named, refused before any file is read
    or written (exit 2), or, for a path, said with the file's error."""

    def setUp(self):
        super().setUp()
        (self.folder / "a.txt").write_text("5\n0,1000\n10,708\n20,499\n30,356\n40,250\n")
        (self.folder / "b.txt").write_text("3\n0,900\n10,640\n20,450\n")
        (self.folder / "g.png").write_bytes(b"an earlier graph")
        (self.folder / "--notes").write_text("3\n0,9\n1,6\n2,4\n")

    def run_program(self, *args):
        before = {p.name: (p.read_bytes(), p.stat().st_mtime_ns)
                  for p in self.folder.iterdir() if p.is_file()}
        result = subprocess.run([str(BINARY), *args], cwd=self.folder, env=self.env,
                                capture_output=True, timeout=120)
        after = {p.name: (p.read_bytes(), p.stat().st_mtime_ns)
                 for p in self.folder.iterdir() if p.is_file()}
        return result.returncode, result.stdout.decode(), result.stderr.decode(), before == after

    def test_named_mistakes(self):
        cases = (
            ("misspelled_option", ["--fitt", "a.txt"], 2,
             "decayfit: --fitt: нет такого параметра; может быть, --fit?\n", "./"),
            ("misspelled_model_option", ["--fit", "a.txt", "--backgroud", "5"], 2,
             "--backgroud: нет такого параметра; может быть, --background?\n", "./"),
            ("a_file_named_like_an_option", ["--fit", "--notes"], 2,
             "файл, имя которого начинается с «-», пишется как «./--notes»", None),
            ("en_dash", ["\u2013fit", "a.txt"], 2,
             "«\u2013fit» начинается с тире; параметры пишутся через дефисы: --fit\n", None),
            ("em_dash", ["\u2014fit", "a.txt"], 2, "параметры пишутся через дефисы: --fit",
             None),
            ("doubled_minus_signs", ["\u2212\u2212fit", "a.txt"], 2,
             "«\u2212\u2212fit» начинается с тире", None),
            # The earlier graph would be read as a sample file; it is untouched.
            ("en_dash_before_a_graph", ["--fit", "a.txt", "\u2013-plot", "g.png"], 2,
             "«\u2013-plot» начинается с тире; параметры пишутся через дефисы: --plot", "\\x89"),
            ("graph_named_like_a_sample_file", ["--fit", "--plot", "a.txt", "b.txt"], 2,
             "после «--plot» идёт имя графика, и графиком стал бы «a.txt» — а такой файл уже "
             "есть", None),
            ("summary_plot_the_same_as_a_graph",
             ["--fit", "a.txt", "--plot", "g.svg", "--summary-plot", "./g.svg"], 2,
             "файл графика «g.svg» и файл сводного графика «./g.svg» — один и тот же файл", None),
            ("expect_with_a_decimal_comma", ["--fit", "a.txt", "--expect", "13,1"], 2,
             "дробная часть пишется через точку", None),
            ("windows_path", ["--fit", "C:\\lab\\a.txt"], 1,
             "«C:\\lab\\a.txt» не найден в папке «%s»; пути здесь пишутся через «/»", None),
            ("windows_path_from_here", ["--fit", ".\\a.txt"], 1,
             "«.\\a.txt» здесь пишется как «./a.txt»", None),
        )
        for name, args, status, says, absent in cases:
            with self.subTest(name):
                got, out, err, untouched = self.run_program(*args)
                self.assertEqual(got, status, err)
                self.assertIn(says.replace("%s", str(self.folder)), err)
                if absent:
                    self.assertNotIn(absent, err)
                self.assertTrue(untouched, "a file was written")
                if status == 2:
                    self.assertEqual(out, "")


if __name__ == "__main__":
    sys.exit(program_case.run_tests(__doc__, "BINARY"))
