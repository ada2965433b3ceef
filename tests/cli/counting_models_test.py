#!/usr/bin/env python3
"""The models of counting data on the real program's command line: a
background, the counter's dead time, two components.

Usage: counting_models_test.py DECAYFIT_BINARY REFERENCE

The sample files are made here from known truth with a fixed seed. Every run
is of the real binary in a fresh folder with no display. REFERENCE is the
models' reference of the fit's own tests (tests/fit/models_reference.txt):
the program's JSON figures must agree with it to 1e-6 relative. Standard
library only.
"""

import csv
import io
import json
import math
import random
import re
import subprocess
import sys
from pathlib import Path
from xml.etree import ElementTree

import program_case

BINARY = None
REFERENCE = None
MANUALS = Path(__file__).resolve().parent.parent.parent / "packaging" / "man"
MANUAL_PAGES = (MANUALS / "decayfit.1", MANUALS / "ru" / "decayfit.1")


def poisson(rng, mean):
    """A Poisson draw of `mean`, as sums of Knuth's draws of at most 30 each
    (so that e^-mean never underflows)."""
    total = 0
    while mean > 0:
        part = min(mean, 30.0)
        mean -= part
        limit, k, product = math.exp(-part), 0, rng.random()
        while product > limit:
            k += 1
            product *= rng.random()
        total += k
    return total


def counting_file(times, means, seed):
    """The text of a sample file of Poisson counts of `means` at `times`."""
    rng = random.Random(seed)
    counts = [poisson(rng, m) for m in means]
    return f"{len(times)}\n" + "".join(f"{t:g},{c}\n" for t, c in zip(times, counts)), counts


# A background of 30 % of the first count on a decay of T = 40.
BACKGROUND_TIMES = [4 * k for k in range(40)]
BACKGROUND_TRUTH = {"A": 2000.0, "T": 40.0, "B": 600.0}
# Dead-time losses of about 20 % at the start: n tau / dt = 0.25.
DEAD_TIME = {"tau": 2.5e-5, "dt": 1.0}
DEAD_TIME_TIMES = [5 * k for k in range(40)]
DEAD_TIME_TRUTH = {"A": 10000.0, "T": 50.0}
# Silver: 24.6 s and 142 s, counted every 3 s.
SILVER_TIMES = [3 * k for k in range(200)]
SILVER_TRUTH = {"A1": 3000.0, "T1": 24.6, "A2": 400.0, "T2": 142.0, "B": 30.0}


def decay(a, half_life, x):
    return a * 2.0 ** (-x / half_life)


def background_file():
    t = BACKGROUND_TRUTH
    return counting_file(BACKGROUND_TIMES,
                         [decay(t["A"], t["T"], x) + t["B"] for x in BACKGROUND_TIMES], 1601)


def dead_time_file():
    t, ratio = DEAD_TIME_TRUTH, DEAD_TIME["tau"] / DEAD_TIME["dt"]
    means = []
    for x in DEAD_TIME_TIMES:
        mu = decay(t["A"], t["T"], x)
        means.append(mu / (1 + mu * ratio))
    return counting_file(DEAD_TIME_TIMES, means, 1602)


def silver_file():
    t = SILVER_TRUTH
    return counting_file(SILVER_TIMES, [decay(t["A1"], t["T1"], x) + decay(t["A2"], t["T2"], x)
                                        + t["B"] for x in SILVER_TIMES], 1603)


# "v ± e" of the text, both plain decimals.
MEASURED = re.compile(r"(A\d?|T\d?|B) = (-?\d+(?:\.\d+)?) ± (\d+(?:\.\d+)?)")


def shown_figures(line):
    """The figures of a text line, as {name: (value, error, decimals)}."""
    found = {}
    for name, value, error in MEASURED.findall(line):
        decimals = len(value.split(".")[1]) if "." in value else 0
        found[name] = (float(value), float(error), decimals)
    return found


class CountingModels(program_case.ProgramCase):
    folder_prefix = "decayfit-models-"

    def write(self, name, text):
        (self.folder / name).write_text(text)
        return name

    def run_program(self, *args):
        result = subprocess.run([str(BINARY), *args], cwd=self.folder, env=self.env,
                                capture_output=True, timeout=120)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    def outputs(self, name, *options):
        """Text, the CSV row and the JSON entry of one file's run."""
        runs = {}
        for form in ("text", "csv", "json"):
            status, out, err = self.run_program("--fit", name, *options, "--format", form)
            self.assertEqual(status, 0, err)
            runs[form] = out
        row = next(csv.DictReader(io.StringIO(runs["csv"])))
        return runs["text"], row, json.loads(runs["json"])["files"][0]

    @staticmethod
    def two_digits(value):
        """A positive value to two significant digits, as the text shows an error's part."""
        text = f"{float(f'{value:.2g}'):f}".rstrip("0").rstrip(".")
        digits = len(text.replace(".", "").lstrip("0"))
        return text + "0" if digits == 1 and "." in text else text

    def assert_within(self, value, error, truth, name, sigmas=4.0):
        self.assertIsNotNone(value, name)
        self.assertGreater(error, 0.0, name)
        self.assertLess(abs(value - truth), sigmas * error,
                        f"{name} = {value} ± {error}, truth {truth}")

    def assert_text_shows(self, text, prefix, name, value, error):
        """The text's line from `prefix` on shows `name` = value ± error,
        rounded to the place the text shows."""
        lines = [line for line in text.splitlines() if line.strip().startswith(prefix)]
        self.assertTrue(lines, f"no line {prefix!r} in:\n{text}")
        figures = shown_figures(lines[0])
        self.assertIn(name, figures, lines[0])
        shown, shown_error, decimals = figures[name]
        place = 10.0 ** -decimals
        self.assertLessEqual(abs(shown - value), place / 2 * (1 + 1e-9), lines[0])
        self.assertLessEqual(abs(shown_error - error), place / 2 * (1 + 1e-9), lines[0])

    # --- the command line's errors ---------------------------------------------

    def test_wrong_options_are_refused_before_any_file_is_read(self):
        self.write("a.txt", "3\n0,100\n1,50\n2,25\n")
        cases = (
            (["--background", "x"], "«--background» нужно число"),
            (["--background", "-1"], "«--background» «-1» должно быть не меньше нуля"),
            (["--background", "inf"], "«--background» «inf» — не конечное число"),
            (["--background", "5", "--background-error", "-2"], "«--background-error» «-2»"),
            (["--background-error", "2"], "без «--background» она не действует"),
            (["--background", "5", "--fit-background"], "нужно одно из двух"),
            (["--dead-time", "1e-6"], "дайте и «--interval»"),
            (["--interval", "1"], "«--interval» действует только вместе с «--dead-time»"),
            (["--dead-time", "nan", "--interval", "1"], "«--dead-time» «nan» — не конечное"),
            (["--dead-time", "1e-6", "--interval", "0"], "«--interval» «0» должно быть больше"),
            (["--model", "2"], "неизвестная модель «--model» «2»"),
        )
        for options, says in cases:
            with self.subTest(options=options):
                status, out, err = self.run_program("--fit", "a.txt", *options)
                self.assertEqual(status, 2, err)
                self.assertIn(says, err)
                self.assertIn("decayfit --help", err)
                self.assertEqual(out, "")

    def test_data_the_model_cannot_take_is_the_files_error(self):
        counts = "6\n0,5000\n1,4000\n2,3200\n3,2500\n4,2000\n5,1600\n"
        self.write("counts.txt", counts)
        self.write("four.txt", "4\n0,100\n1,60\n2,35\n3,20\n")
        self.write("rates.txt", "3\n0,1.5\n1,0.7\n2,0.36\n")
        high = "6\n0,9000\n1,8000\n2,7200\n3,6500\n4,6000\n5,5600\n"
        low = "6\n0,500\n1,400\n2,320\n3,250\n4,200\n5,160\n"
        cases = (
            ("counts.txt", ["--background", "5000"], high,
             "в файле «counts.txt»: недопустимый аргумент: фон «--background» 5000 не ниже ни "
             "одного отсчёта"),
            ("four.txt", ["--model", "two"], counts,
             "в файле «four.txt»: недопустимый аргумент: для двух компонент («--model two») нужно "
             "не меньше пяти отсчётов, а их 4"),
            ("counts.txt", ["--dead-time", "2e-4", "--interval", "1"], low,
             "в файле «counts.txt»: недопустимый аргумент: у отсчёта № 1 (x = 0, y = 5000) "
             "n·τ/Δt = 1 — не меньше 1"),
            ("rates.txt", ["--fit-background"], counts,
             "в файле «rates.txt»: недопустимый аргумент: модели фона, мёртвого времени и двух "
             "компонент берут числа отсчётов, а у отсчёта № 1 (x = 0, y = 1.5) интенсивность — "
             "не целое число"),
        )
        for name, options, good, says in cases:
            with self.subTest(name=name, options=options):
                self.write("good.txt", good)
                status, out, err = self.run_program("--fit", name, "good.txt", *options)
                self.assertEqual(status, 1, err)
                self.assertIn("Ошибка 5: " + says, err)
                # The other file is fitted and shown; the failed one is in the summary only.
                self.assertIn("Вычисление коэффициентов для «good.txt»", out)
                self.assertNotIn(f"Вычисление коэффициентов для «{name}»", out)
                self.assertIn("Ошибка 5: " + says, out[out.index("Итог: "):])
                status, out, _ = self.run_program("--fit", name, *options, "--format", "csv")
                row = next(csv.DictReader(io.StringIO(out)))
                self.assertEqual(row["error_number"], "5")
                self.assertIn(says, row["error"])

    # --- without a model the outputs stay as they are --------------------------

    def test_model_one_alone_changes_no_byte(self):
        text, _ = background_file()
        self.write("b.txt", text)
        for form in ("text", "csv", "json"):
            with self.subTest(form=form):
                plain = self.run_program("--fit", "b.txt", "--format", form)
                one = self.run_program("--fit", "b.txt", "--model", "one", "--format", form)
                self.assertEqual(one, plain)
                self.assertNotIn("counting_models", plain[1])
                self.assertNotIn("модели отсчётов", plain[1])

    # --- the models' figures ------------------------------------------------------

    def test_a_fixed_background(self):
        text, counts = background_file()
        self.write("b.txt", text)
        t = BACKGROUND_TRUTH
        shown, row, entry = self.outputs("b.txt", "--background", "600")
        models = entry["counting_models"]
        self.assertEqual(models["requested"]["background"], 600)
        # 600 is a whole number: counted over one interval, S = sqrt(B).
        self.assertEqual(models["requested"]["background_error_source"], "square_root_of_b")
        self.assertAlmostEqual(models["requested"]["background_error"], math.sqrt(600), 12)
        model = models["model"]
        self.assertEqual(model["background_kind"], "fixed")
        (component,) = model["estimates"]
        self.assert_within(component["T"], component["T_error"], t["T"], "T")
        self.assert_within(component["I0"], component["I0_error"], t["A"], "A")
        parts = component["T_error_parts"]
        # sigma(T) is the fit's part and S's, added in quadrature.
        self.assertGreater(parts["fit"], 0)
        self.assertGreater(parts["background"], 0)
        self.assertAlmostEqual(math.hypot(parts["fit"], parts["background"]), parts["combined"],
                               delta=1e-9 * parts["combined"])
        # The estimate's own error is the fit's; the text quotes T with the whole.
        self.assertEqual(component["T_error"], parts["fit"])
        self.assertEqual(float(row["sigma_T1_total"]), parts["combined"])
        self.assertEqual(float(row["sigma_T1_background"]), parts["background"])
        self.assert_text_shows(shown, "σ(T) с погрешностью фона = ", "T", component["T"],
                               parts["combined"])
        # The right model describes the counts; the plain decay does not.
        self.assertGreater(model["p_value"], 1e-4)
        self.assertLess(models["plain"]["p_value"], 1e-6)
        # B fixed: no parameter more than the plain decay's, so no p.
        self.assertEqual(models["likelihood_ratio"]["dof"], 0)
        self.assertIsNone(models["likelihood_ratio"]["p_value"])
        self.assertGreater(models["likelihood_ratio"]["delta_minus_two_log_likelihood"], 0)
        # The line on ln(y - B) leaves out the samples at or below B.
        line = models["corrected_line"]
        self.assertEqual(line["left_out"], [k + 1 for k, c in enumerate(counts) if c <= 600])
        self.assert_within(line["estimate"]["T"], line["estimate"]["T_error"], t["T"],
                           "T of the line", sigmas=5.0)
        self.assert_agree(shown, row, entry)
        self.assertIn("σ(T) с погрешностью фона = %s (подгонки %s, погрешности фона S %s)"
                      % tuple(self.two_digits(parts[k]) for k in ("combined", "fit", "background")),
                      shown)
        if line["left_out"]:
            self.assertIn(f"не вошли отсчёты не выше фона ({len(line['left_out'])}): № "
                          + ", ".join(map(str, line["left_out"][:20])), shown)
        # A background that is no whole number has S = 0, and the text says why.
        _, _, entry = self.outputs("b.txt", "--background", "600.5")
        requested = entry["counting_models"]["requested"]
        self.assertEqual(requested["background_error_source"], "zero_not_a_count")
        self.assertEqual(requested["background_error"], 0)

    def test_a_fitted_background(self):
        text, _ = background_file()
        self.write("b.txt", text)
        t = BACKGROUND_TRUTH
        shown, row, entry = self.outputs("b.txt", "--fit-background")
        models = entry["counting_models"]
        self.assertEqual(models["background_fallback"], "none")
        model = models["model"]
        self.assertEqual(model["background_kind"], "fitted")
        self.assertEqual(model["parameters"], ["A1", "T1", "B"])
        self.assert_within(model["background"], model["background_error"], t["B"], "B")
        (component,) = model["estimates"]
        self.assert_within(component["T"], component["T_error"], t["T"], "T")
        for i, r in enumerate(model["correlation"]):
            self.assertEqual(r[i], 1)
            for j, value in enumerate(r):
                self.assertLessEqual(abs(value), 1)
                self.assertAlmostEqual(value, model["correlation"][j][i], delta=1e-12)
        lr = models["likelihood_ratio"]
        self.assertEqual(lr["dof"], 1)
        self.assertAlmostEqual(lr["delta_minus_two_log_likelihood"],
                               models["plain"]["minus_two_log_likelihood"]
                               - model["minus_two_log_likelihood"],
                               delta=1e-6 * abs(lr["delta_minus_two_log_likelihood"]))
        self.assertLess(lr["p_value"], 1e-6)
        self.assertIn("отношение правдоподобий против простого закона: Δ(−2 ln L) = ", shown)
        self.assert_text_shows(shown, "фон B = ", "B", model["background"],
                               model["background_error"])
        self.assert_agree(shown, row, entry)

    def test_dead_time(self):
        text, counts = dead_time_file()
        self.write("d.txt", text)
        t = DEAD_TIME_TRUTH
        options = ("--dead-time", str(DEAD_TIME["tau"]), "--interval", str(DEAD_TIME["dt"]))
        shown, row, entry = self.outputs("d.txt", *options)
        models = entry["counting_models"]
        model = models["model"]
        self.assertAlmostEqual(model["dead_time_ratio"], DEAD_TIME["tau"] / DEAD_TIME["dt"],
                               delta=1e-15)
        (component,) = model["estimates"]
        self.assert_within(component["T"], component["T_error"], t["T"], "T")
        self.assert_within(component["I0"], component["I0_error"], t["A"], "A")
        # A correction above 10 % is named, sample by sample.
        ratio = DEAD_TIME["tau"] / DEAD_TIME["dt"]
        warned = [k + 1 for k, n in enumerate(counts) if 1 / (1 - n * ratio) - 1 > 0.10]
        self.assertTrue(warned)
        self.assertEqual(models["dead_time_warnings"], warned)
        self.assertEqual(row["dead_time_warnings"], " ".join(map(str, warned)))
        self.assertIn("предупреждение: в файле «d.txt» поправка на мёртвое время больше 10 % у "
                      "отсчётов № " + ", ".join(map(str, warned[:20])), shown)
        # And on standard error, whatever the form of the output.
        for form in ("text", "csv", "json"):
            _, _, err = self.run_program("--fit", "d.txt", *options, "--format", form)
            self.assertIn("предупреждение: в файле «d.txt» поправка на мёртвое время больше 10 % "
                          f"у отсчётов № {', '.join(map(str, warned[:20]))} ({len(warned)})", err)
        self.assert_within(models["corrected_line"]["estimate"]["T"],
                           models["corrected_line"]["estimate"]["T_error"], t["T"],
                           "T of the corrected line", sigmas=5.0)
        self.assert_agree(shown, row, entry)

    def test_two_components(self):
        text, _ = silver_file()
        self.write("silver.txt", text)
        t = SILVER_TRUTH
        shown, row, entry = self.outputs("silver.txt", "--model", "two", "--fit-background",
                                         "--time-unit", "с")
        models = entry["counting_models"]
        self.assertEqual(models["two_components_fallback"], "none")
        model = models["model"]
        self.assertEqual(model["components"], 2)
        first, second = model["estimates"]
        self.assert_within(first["T"], first["T_error"], t["T1"], "T1")
        self.assert_within(second["T"], second["T_error"], t["T2"], "T2")
        self.assert_within(first["I0"], first["I0_error"], t["A1"], "A1")
        self.assert_within(second["I0"], second["I0_error"], t["A2"], "A2")
        self.assert_within(model["background"], model["background_error"], t["B"], "B")
        r = float(row["corr_T1_T2"])
        names = model["parameters"]
        self.assertEqual(r, model["correlation"][names.index("T1")][names.index("T2")])
        self.assertEqual(models["likelihood_ratio"]["dof"], 3)
        self.assert_text_shows(shown, "компонента 1: ", "T1", first["T"], first["T_error"])
        self.assert_text_shows(shown, "компонента 2: ", "T2", second["T"], second["T_error"])
        self.assertIn(" с, λ1 = ", shown)
        self.assert_agree(shown, row, entry)

    def test_two_components_that_cannot_be_told_apart_fall_back_to_one(self):
        times = [2 * k for k in range(60)]
        text, _ = counting_file(times, [decay(2000, 100, x) + decay(2000, 110, x)
                                        for x in times], 1604)
        self.write("pair.txt", text)
        shown, row, entry = self.outputs("pair.txt", "--model", "two")
        models = entry["counting_models"]
        self.assertNotEqual(models["two_components_fallback"], "none")
        self.assertEqual(row["two_components_fallback"], models["two_components_fallback"])
        self.assertEqual(models["model"]["components"], 1)
        self.assertIn("две компоненты не разделяются: ", shown)
        self.assertIn("; ниже — одна компонента", shown)
        # The refused fit's figures show why.
        refused = models["refused_two_components"]
        self.assertEqual(refused["components"], 2)
        self.assertIn("отвергнутая подгонка двух компонент:", shown)
        lines = shown.splitlines()
        after = lines[[k for k, line in enumerate(lines) if "отвергнутая подгонка" in line][0]:]
        second = refused["estimates"][1]
        line = [ln for ln in after if ln.strip().startswith("компонента 2: ")][0]
        if second["I0_error"] is None:
            # No error where the information matrix is singular: the value alone.
            shown_value = float(re.search(r"A2 = ([-\d.]+)(?: отсч\.)?,", line).group(1))
            self.assertLessEqual(abs(shown_value - second["I0"]), 1e-4 * abs(second["I0"]), line)
            self.assertNotIn("±", line)
        else:
            self.assert_text_shows("\n".join(after), "компонента 2: ", "A2", second["I0"],
                                   second["I0_error"])
        self.assertEqual(row["A2"], "")

    def assert_agree(self, text, row, entry):
        """CSV's figures are JSON's, and the text shows them rounded."""
        model = entry["counting_models"]["model"]
        for k, component in enumerate(model["estimates"]):
            n = str(k + 1)
            for column, key in (("A", "I0"), ("sigma_A", "I0_error"), ("T", "T"),
                                ("sigma_T", "T_error")):
                with self.subTest(column=column + n):
                    self.assertEqual(float(row[column + n]), component[key])
            names = ("A", "T") if len(model["estimates"]) == 1 else ("A" + n, "T" + n)
            prefix = "A = " if len(model["estimates"]) == 1 else f"компонента {n}: "
            self.assert_text_shows(text, prefix, names[0], component["I0"], component["I0_error"])
            self.assert_text_shows(text, prefix, names[1], component["T"], component["T_error"])
        for column, key in (("model_chi2", "chi2"), ("model_p", "p_value"),
                            ("model_minus_2lnL", "minus_two_log_likelihood")):
            self.assertEqual(float(row[column]), model[key], column)
        self.assertEqual(int(row["model_dof"]), model["dof"])
        if model["background"] is not None:
            self.assertEqual(float(row["B"]), model["background"])
            self.assertEqual(float(row["sigma_B"]), model["background_error"])
        lr = entry["counting_models"]["likelihood_ratio"]
        if lr:
            self.assertEqual(float(row["lr_delta"]), lr["delta_minus_two_log_likelihood"])
            self.assertEqual(int(row["lr_dof"]), lr["dof"])
        else:
            self.assertEqual(row["lr_delta"], "")
        self.assertEqual(row["model_background"], model["background_kind"])
        chi2 = "χ² Пирсона = "
        self.assertGreaterEqual(text.count(chi2), 3, text)  # the plain fit's, the model's, the plain law's

    # --- the manual pages ----------------------------------------------------------

    def test_both_manual_pages_name_every_option_column_and_field(self):
        text, _ = silver_file()
        self.write("silver.txt", text)
        options = ("--model", "two", "--fit-background")
        _, out, _ = self.run_program("--fit", "silver.txt", *options, "--format", "csv")
        columns = next(csv.reader(io.StringIO(out)))
        _, out, _ = self.run_program("--fit", "silver.txt", *options, "--format", "json")
        fields = set()

        def collect(value):
            if isinstance(value, dict):
                for key, inner in value.items():
                    fields.add(key)
                    collect(inner)
            elif isinstance(value, list):
                for inner in value:
                    collect(inner)

        collect(json.loads(out)["files"][0]["counting_models"])
        # An estimate's own fields are those of the fits above, documented with them.
        estimate = set(json.loads(out)["files"][0]["least_squares_on_ln_y"])
        names = ["--background", "--background-error", "--fit-background", "--dead-time",
                 "--interval", "--model", *columns, *sorted(fields - estimate)]
        for page in MANUAL_PAGES:
            # As the page's source writes them: "\-" for a dash.
            source = page.read_text().replace("\\-", "-")
            missing = [name for name in names
                       if not re.search(r"(?<![\w-])" + re.escape(name) + r"(?![\w-])", source)]
            self.assertEqual(missing, [], page)

    # --- the graph ----------------------------------------------------------------

    def test_the_graph_draws_the_components_the_background_and_the_sum(self):
        # (file, its maker, options, components drawn, a background level drawn)
        cases = (
            ("silver.txt", silver_file, ["--model", "two", "--fit-background"], 2, True),
            ("b.txt", background_file, ["--background", "600"], 1, True),
            ("d.txt", dead_time_file,
             ["--dead-time", str(DEAD_TIME["tau"]), "--interval", str(DEAD_TIME["dt"])], 1, False),
        )
        svg = "{http://www.w3.org/2000/svg}"
        for name, make, options, components, background in cases:
            with self.subTest(name=name):
                self.write(name, make()[0])
                status, out, err = self.run_program("--fit", name, *options, "--plot", "g.svg")
                self.assertEqual(status, 0, err)
                root = ElementTree.fromstring((self.folder / "g.svg").read_bytes())
                texts = ["".join(t.text or "" for t in group.findall(svg + "text"))
                         for group in root.iter(svg + "g")]
                texts = [t for t in texts if t]
                # Each legend entry whole, with the amplitude the text gives
                # and the half-life it quotes (with every part of its error).
                shown = [t for t in texts if t.startswith("Компонента")]
                self.assertEqual(len(shown), components, texts)
                quote = [ln for ln in out.splitlines() if ln.startswith("для отчёта: ")][0]
                quoted = re.findall(r"(T\d? = \S+ ± [^, ]+)", quote)
                self.assertEqual(len(quoted), components, quote)
                for n, legend in enumerate(shown, 1):
                    self.assertNotIn("...", legend)
                    prefix = f"компонента {n}: " if components > 1 else "A = "
                    line = [ln.strip() for ln in out.splitlines()
                            if ln.strip().startswith(prefix)][0]
                    figures = line.split(": ", 1)[1] if components > 1 else line
                    amplitude = figures.split(", T", 1)[0].removesuffix(" отсч.")
                    self.assertEqual(legend.split(": ", 1)[1],
                                     amplitude + ", " + quoted[n - 1])
                level = [t for t in texts if t.startswith("Фон: B = ")]
                self.assertEqual(len(level), 1 if background else 0, texts)
                if level:
                    self.assertIn(level[0][len("Фон: B = "):].split(" ± ")[0], out)
                self.assertIn("Модель отсчётов (сумма, как её видит счётчик)", texts)
                self.assertIn("(y − μ)/√μ", texts)

    # --- the fit's own reference --------------------------------------------------

    def test_every_figure_agrees_with_the_models_reference(self):
        self.assertIsNotNone(REFERENCE, "the models' reference is not given")
        self.assertTrue(REFERENCE.is_file(), REFERENCE)
        cases = read_reference(REFERENCE)
        self.assertGreaterEqual(len(cases), 5)
        for name, case in cases.items():
            self.write("case.txt", f"{len(case['samples'])}\n" + "".join(
                f"{t!r},{int(c)}\n" for t, c in case["samples"]))
            status, out, err = self.run_program("--fit", "case.txt", *case["options"],
                                                "--format", "json")
            self.assertEqual(status, 0, (name, err))
            models = json.loads(out)["files"][0]["counting_models"]
            compared = 0
            for figure, expected in case["figures"].items():
                found = reference_figure(models, figure)
                if found is SKIPPED:
                    continue
                compared += 1
                with self.subTest(case=name, figure=figure):
                    if isinstance(expected, float) and found is not None:
                        self.assertIsInstance(found, (int, float))
                        self.assertLessEqual(abs(found - expected),
                                             max(1e-6 * abs(expected), 1e-12),
                                             f"{found} against {expected}")
                    else:
                        self.assertEqual(found, expected)
            self.assertGreater(compared, 40, name)


SKIPPED = object()
ESTIMATE_KEYS = {"intercept": "intercept", "intercept_error": "intercept_error",
                 "slope": "slope", "slope_error": "slope_error",
                 "decay_rate_error": "decay_rate_error", "initial_intensity": "I0",
                 "initial_intensity_error": "I0_error", "half_life": "T",
                 "half_life_error": "T_error"}
PARAMETER_NAMES = {"amplitude1": "A1", "half_life1": "T1", "amplitude2": "A2",
                   "half_life2": "T2", "background": "B"}
PART_KEYS = {"from_fit": "fit", "from_background": "background", "combined": "combined"}
OPTIONS = {"background": "--background", "background_error": "--background-error",
           "dead_time": "--dead-time", "interval": "--interval", "components": "--model"}


def read_reference(path):
    """{case: {"options": [...], "samples": [(t, y)], "figures": {name: value}}}: a
    value a float, a word, or None for undefined."""
    cases = {}
    for line in path.read_text().splitlines():
        if line.startswith("#") or not line.strip():
            continue
        _, name, kind, *rest = line.split()
        case = cases.setdefault(name, {"options": [], "samples": [], "figures": {}})
        if kind == "option":
            option, value = rest
            if option == "fit_background":
                case["options"].append("--fit-background")
            else:
                case["options"] += [OPTIONS[option], value]
        elif kind == "sample":
            case["samples"].append((float(rest[0]), float(rest[1])))
        elif kind != "truth":
            (value,) = rest
            try:
                case["figures"][kind] = float(value)
            except ValueError:
                case["figures"][kind] = None if value == "undefined" else value
    return cases


def reference_figure(models, figure):
    """The program's JSON figure that the reference names `figure`, in the
    reference's terms; SKIPPED for one the JSON puts otherwise."""
    parts = figure.split(".")
    head = parts[0]
    if head in ("model", "plain"):
        fit = models[head]
        rest = parts[1:]
        if rest[0] == "outcome":
            return "converged" if fit["converged"] else "not_converged"
        if rest[0] == "components":
            return float(fit["components"])
        if rest[0] == "background_kind":
            return fit["background_kind"]
        if rest[0] == "poor_fit":
            return None if fit["poor_fit"] is None else float(fit["poor_fit"])
        if rest[0] == "dof":
            return float(fit["dof"])
        if rest[0] == "background_error" and fit["background_kind"] == "fixed":
            return SKIPPED  # the JSON gives S here, which background_error_used checks
        if rest[0] in ("background", "background_error") and fit["background_kind"] == "none":
            # No B in the model: the JSON says so with null where the reference has 0.
            return 0.0 if fit[rest[0]] is None and rest[0] == "background" else fit[rest[0]]
        if rest[0] in ("background", "background_error", "minus_two_log_likelihood", "chi2",
                       "chi2_per_dof", "p_value"):
            return fit[rest[0]]
        if rest[0] == "corr":
            names = fit["parameters"]
            i, j = (names.index(PARAMETER_NAMES[p]) for p in rest[1:3])
            return fit["correlation"][i][j]
        estimates = fit["estimates"]
        if rest[0] == "scaled":
            if fit["scaled"] is None:
                return None
            if rest[1] == "background_error":
                return fit["scaled"]["background_error"]
            estimates, rest = fit["scaled"]["estimates"], rest[1:]
        component = estimates[int(rest[0][1:]) - 1]
        if rest[1] == "parts":
            return component["T_error_parts"][PART_KEYS[rest[2]]]
        return component[ESTIMATE_KEYS[rest[1]]]
    if head == "line":
        line = models["corrected_line"]
        if parts[1] == "left_out":
            return float(len(line["left_out"]))
        if parts[1] == "parts":
            return line["T_error_parts"][PART_KEYS[parts[2]]]
        return line["estimate"][ESTIMATE_KEYS[parts[1]]]
    if head == "comparison":
        test = models["likelihood_ratio"]
        key = {"delta": "delta_minus_two_log_likelihood", "dof": "dof",
               "p_value": "p_value"}[parts[1]]
        return float(test[key]) if key == "dof" else test[key]
    if head == "fallback_background":
        return models["background_fallback"]
    if head == "fallback_two":
        return models["two_components_fallback"]
    if head == "large_corrections":
        warned = models["dead_time_warnings"]
        return ",".join(str(k - 1) for k in warned) if warned else "none"
    if head == "background_error_source":
        return models["requested"]["background_error_source"]
    if head == "background_error_used":
        return models["requested"]["background_error"]
    raise AssertionError(f"a figure the test does not know: {figure}")


if __name__ == "__main__":
    sys.exit(program_case.run_tests(__doc__, "BINARY", "REFERENCE"))
