#!/usr/bin/python3
"""Every statistics figure that the real program prints, in text, CSV and
JSON, against a reference computed here in Python.

Usage: statistics_end_to_end_test.py DECAYFIT_BINARY

The reference is that of the C++ statistics tests (make_statistics_reference:
the line on ln y in exact fractions, statsmodels' GLM for the Poisson fit,
scipy.stats for the t quantile and the chi2 tail), and the table's
single-precision fit done here step by step on singles. Each file of the
table is written by the test itself, from fixed seeds or exact tables, and
fitted with --format text, csv and json.

JSON and CSV figures agree with the reference to 1e-9 relative (with an
absolute floor where the exact value can be 0); an undefined one is null or
empty. The text's figures are the reference rounded by the program's rules,
implemented here on exact decimals: where the reference lies within that
tolerance of a rounding boundary, either neighbour is accepted.

Exits 77 (a skipped test) when numpy, scipy or statsmodels are missing.
"""

import csv
import io
import itertools
import json
import math
import re
import subprocess
import sys
import unittest
from decimal import ROUND_HALF_EVEN, Decimal, localcontext
from fractions import Fraction
from pathlib import Path

import program_case

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "fit"))
try:
    import numpy as np
except ImportError as error:
    print(f"skipped: {error}", file=sys.stderr)
    sys.exit(77)
# Exits 77 itself when scipy or statsmodels is missing.
import make_statistics_reference as ref  # noqa: E402
from scipy import stats  # noqa: E402

BINARY = None

# How far a figure may lie from the reference: the reference's own figures
# through numpy, scipy and statsmodels are good to this.
RELATIVE = 1e-9
# The floor of a figure whose exact value can be 0, as a part of its scale.
ZERO_FLOOR = 1e-12
# The table's T lies more than this many sigma from the statistics' T: warned.
TABLE_DEVIATION_WARNING = 1.0 / 3.0
UNIT = "мин"


# ---- the files ---------------------------------------------------------------


def counts_text(values):
    return [str(int(v)) for v in values]


def times_text(values):
    return [repr(float(v)) if v != int(v) else str(int(v)) for v in values]


def make_cases():
    """(name, kind, time texts, intensity texts): the nine kinds of file."""
    cases = []
    times = [5 * k for k in range(20)]
    cases.append(("clean_counts", "clean", times_text(times),
                  counts_text(ref.poisson_counts(2, times, 5000, 30))))
    times = [3 * k for k in range(30)]
    background = [c + b for c, b in zip(ref.poisson_counts(13, times, 6000, 20),
                                        ref.poisson_counts(17, times, 400, math.inf))]
    cases.append(("background_counts", "poor_fit", times_text(times), counts_text(background)))
    cases.append(("flat", "two_rays", times_text(range(5)),
                  counts_text([100, 96, 104, 99, 103])))
    cases.append(("two_samples", "n2", ["0", "10"], ["1000", "500"]))
    cases.append(("three_samples", "n3", ["0", "5", "10"], ["1000", "740", "480"]))
    times = list(range(8))
    cases.append(("counts_above_2_24", "above_2_24", times_text(times),
                  counts_text(ref.poisson_counts(19, times, 30_000_000, 9))))
    times = [0.25 * k for k in range(16384)]
    cases.append(("samples_16384", "table_off", times_text(times),
                  counts_text(ref.poisson_counts(23, times, 20000, 1500))))
    cases.append(("growing", "growing", times_text(range(6)),
                  counts_text([100, 130, 171, 218, 291, 370])))
    rng = np.random.RandomState(41)
    times = [0.5 * k for k in range(12)]
    rates = [812.37 * 2.0 ** (-t / 2.5) * (1.0 + float(e))
             for t, e in zip(times, rng.uniform(-0.03, 0.03, len(times)))]
    cases.append(("non_integer_rates", "rates", times_text(times), [f"{r:.3f}" for r in rates]))
    return cases


# ---- the table's single-precision fit ---------------------------------------


def nearest_single(text):
    """The single nearest the decimal text, ties to even, as a double."""
    exact = Fraction(text)
    first = np.float32(float(exact))
    candidates = [first, np.nextafter(first, np.float32(np.inf)),
                  np.nextafter(first, np.float32(-np.inf))]

    def distance(c):
        return (abs(Fraction(float(c)) - exact), int(c.view(np.uint32)) & 1)
    return float(min(candidates, key=distance))


def single(value):
    return float(np.float32(value))


def table_fit(x, y):
    """The window's fit on singles: sums rounded to single at every step,
    T = -0.693 / slope; the model at each time."""
    sx = sly = sxly = sxx = 0.0
    for xi, yi in zip(x, y):
        ln_y = math.log(yi)
        sx = single(sx + xi)
        sly = single(sly + ln_y)
        sxly = single(xi * ln_y + sxly)
        sxx = single(math.pow(xi, 2.0) + sxx)
    count = float(len(x))
    numerator = sly * sx - count * sxly
    slope = single(numerator / (math.pow(sx, 2.0) - count * sxx))
    initial = single(math.exp((sly - slope * sx) * (1.0 / count)))
    half_life = single(-0.693 / slope)
    fitted = [single(initial * math.exp((xi * -0.693) / half_life)) for xi in x]
    return initial, half_life, fitted


# ---- the program's rounding, on exact decimals -----------------------------

NOT_DEFINED = "не определено"
SUPERSCRIPTS = "⁰¹²³⁴⁵⁶⁷⁸⁹"


def quantized(value, place):
    """The double rounded to the decimal place 10^place, exactly."""
    with localcontext() as context:
        context.prec = 2000
        return Decimal(value).quantize(Decimal(1).scaleb(place), rounding=ROUND_HALF_EVEN)


def plain(number):
    text = format(number, "f")
    return text[1:] if text.startswith("-") and set(text[1:]) <= set("0.") else text


def leading_exponent(value, digits):
    """The power of ten of the first digit of the value to `digits` digits."""
    rounded = quantized(value, Decimal(value).adjusted() - digits + 1)
    return rounded.adjusted()


def exponent_at_place(value, place):
    """The power of ten of the first digit of the value rounded to the place;
    None when nothing is left."""
    rounded = quantized(value, place)
    return None if rounded == 0 else rounded.adjusted()


def power_of_ten(exponent):
    digits = "".join(SUPERSCRIPTS[int(d)] for d in str(abs(exponent)))
    return "·10" + ("⁻" if exponent < 0 else "") + digits


def exponent_form(exponent):
    return exponent >= 6 or exponent < -3


def without_trailing_zeros(text):
    return text.rstrip("0").rstrip(".") if "." in text else text


def mantissa(value, exponent, place):
    with localcontext() as context:
        context.prec = 2000
        scaled = Decimal(value).scaleb(-exponent)
        return plain(scaled.quantize(Decimal(1).scaleb(place - exponent),
                                     rounding=ROUND_HALF_EVEN))


def format_value(value, digits=5, keep_zeros=False):
    if value is None or not math.isfinite(value):
        return NOT_DEFINED
    if value == 0:
        return "0"
    trimmed = (lambda text: text) if keep_zeros else without_trailing_zeros
    exponent = leading_exponent(value, digits)
    place = exponent - digits + 1
    if exponent_form(exponent):
        return trimmed(mantissa(value, exponent, place)) + power_of_ten(exponent)
    return trimmed(plain(quantized(value, min(place, 0))))


def p_value_text(p):
    return "p = " + format_value(p, 3, keep_zeros=True) if p > 0 else "p < 10⁻³⁰⁷"


def known(error):
    return error is not None and math.isfinite(error) and error > 0


def error_place(error):
    """The place of the error's second significant digit."""
    return leading_exponent(error, 2) - 1


def format_measured(value, error):
    if value is None or not math.isfinite(value) or error is None or not math.isfinite(error) \
            or error < 0:
        return format_value(value)
    if error == 0:
        return format_value(value) + " ± 0"
    place = error_place(error)
    at_place = exponent_at_place(value, place)
    exponent = max(place + 1, at_place if at_place is not None else place + 1)
    if exponent - place + 1 > 10:
        return format_value(value) + " ± " + format_value(error, 2)
    if exponent_form(exponent):
        return (f"({mantissa(value, exponent, place)} ± {mantissa(error, exponent, place)})"
                + power_of_ten(exponent))
    return plain(quantized(value, place)) + " ± " + plain(quantized(error, place))


def format_at_place_of(value, error):
    if value is None or not math.isfinite(value) or not known(error):
        return format_value(value)
    place = error_place(error)
    exponent = exponent_at_place(value, place)
    if exponent is None:
        return plain(quantized(value, place))
    if exponent - place + 1 > 10:
        return format_value(value)
    if exponent_form(exponent):
        return mantissa(value, exponent, place) + power_of_ten(exponent)
    return plain(quantized(value, place))


def format_r_squared(r_squared):
    if r_squared >= 1.0:
        return "1"
    return plain(quantized(r_squared, error_place(1.0 - r_squared)))


def near(value, tolerance):
    """The value and its neighbours at the tolerance: a rounding boundary
    within it gives both of its sides."""
    if value is None or not math.isfinite(value):
        return [value]
    return [value - tolerance, value, value + tolerance]


def shown(rule, *figures):
    """Every text the rule gives for the figures, each (value, tolerance),
    moved within their tolerances."""
    return frozenset(rule(*values) for values in itertools.product(
        *(near(value, tolerance) for value, tolerance in figures)))


def degrees(n):
    dof = n - 2
    last, last_two = dof % 10, dof % 100
    if last == 1 and last_two != 11:
        word = "степень"
    elif 2 <= last <= 4 and not 12 <= last_two <= 14:
        word = "степени"
    else:
        word = "степеней"
    return f"{dof} {word} свободы"


# ---- the reference ------------------------------------------------------------


class Figure:
    """An expected figure: its value (None where undefined) and how far the
    program's may lie from it."""

    def __init__(self, value, floor=0.0):
        self.value = None if value is None or not math.isfinite(value) else float(value)
        self.tolerance = 0.0 if self.value is None else max(RELATIVE * abs(self.value), floor)

    def pair(self):
        return self.value, self.tolerance


def estimate_figures(figures, prefix="", error_relative=0.0):
    """The figures of an estimate, with the floors of its errors; an error may
    lie `error_relative` of itself off besides."""
    out = {}
    for key in ("slope", "intercept", "decay_rate", "initial_intensity", "half_life"):
        out[key] = Figure(figures.get(key))
    for error, value in ref.ERROR_OF.items():
        if error.startswith("scaled_"):
            continue
        scale = out[value].value
        floor = ZERO_FLOOR * abs(scale) if scale is not None else 0.0
        given = figures.get(prefix + error)
        if given is not None:
            floor = max(floor, error_relative * abs(given))
        out[error] = Figure(given, floor)
    return out


# A few units in the last place of a double.
ROUNDING = 4 * 2.0**-52


def chi2_rounding(times, counts, intercept, slope):
    """How far Pearson's chi2 can move with the rounding of each mu alone (a
    few units in its last place, times |ln mu| through exp): y - mu cancels
    the leading digits of large counts close to the law, and no program in
    double precision, nor the reference, does better than this."""
    total = 0.0
    for x, y in zip(times, counts):
        log_mu = intercept + slope * x
        mu = math.exp(log_mu)
        residual = abs(y - mu)
        total += (2.0 * residual + residual * residual / mu) * ROUNDING * (1.0 + abs(log_mu))
    return total


def interval_end(end, slope, spread):
    """An end of T's interval, ln 2 / -(b -/+ spread): the cancellation in
    the slope's end magnifies the reference's error."""
    if end is None or not math.isfinite(end):
        return Figure(None)
    slope_end = ref.LN2 / -end
    condition = (abs(slope) + abs(spread)) / abs(slope_end)
    return Figure(end, RELATIVE * abs(end) * condition)


class Reference:
    """Every figure of one file, as the program should print it."""

    def __init__(self, times, intensities):
        x = [float(t) for t in times]
        y = [float(v) for v in intensities]
        self.n = len(x)
        line = ref.line_statistics(x, y)
        self.line = estimate_figures(line)
        # Two points lie on their line whatever they are: the text calls R²
        # undefined there, and CSV and JSON must say the same.
        self.line_r_squared = Figure(line["r_squared"] if self.n > 2 else None)
        self.interval_kind = line["interval_kind"]
        spread = 0.0
        if self.n > 2:
            spread = ref.t_quantile(0.975, self.n - 2) * line["slope_error"]
        self.interval_low = interval_end(line["interval_low"], line["slope"], spread)
        self.interval_high = interval_end(line["interval_high"], line["slope"], spread)

        self.table_time = [nearest_single(t) for t in times]
        self.table_intensity = [nearest_single(v) for v in intensities]
        table_i0, table_t, fitted = table_fit(self.table_time, self.table_intensity)
        self.table_i0, self.table_t = Figure(table_i0), Figure(table_t)
        self.table_fitted = [Figure(v) for v in fitted]
        half_life, sigma = self.line["half_life"].value, self.line["half_life_error"].value
        self.table_off = Figure(None)
        if half_life is not None and sigma:
            off = (table_t - half_life) / sigma
            self.table_off = Figure(off, RELATIVE * (abs(off) + 2.0 * abs(half_life) / sigma))

        poisson = ref.poisson_statistics(x, y)
        self.counts = poisson["outcome"] == "converged"
        if not self.counts:
            return
        self.poisson = estimate_figures(poisson)
        self.dof = poisson["dof"]
        chi2 = poisson["chi2"]
        rounding = chi2_rounding(x, y, poisson["intercept"], poisson["slope"])
        self.chi2 = Figure(chi2, max(ZERO_FLOOR * max(1.0, self.dof), rounding))
        self.chi2_per_dof = Figure(poisson["chi2_per_dof"],
                                   max(ZERO_FLOOR, rounding / max(1, self.dof)))
        # p and the scaled errors follow chi2, each with its own slope.
        p_value = poisson["p_value"]
        self.p_value = Figure(p_value)
        if p_value is not None:
            self.p_value = Figure(p_value, max(RELATIVE * p_value,
                                               float(stats.chi2.pdf(chi2, self.dof)) * rounding))
        self.poor_fit = None if self.p_value.value is None else self.p_value.value < 0.01
        self.scaled = None
        if poisson["scaled_slope_error"] is not None:
            self.scaled = estimate_figures(poisson, "scaled_", 0.5 * rounding / chi2 if chi2 else 0.0)

    def table_warned(self):
        return self.table_off.value is not None \
            and abs(self.table_off.value) > TABLE_DEVIATION_WARNING


# ---- the text as the reference says it ---------------------------------------


def estimate_lines(e, unit, counts):
    after_t = f" {unit}" if unit else ""
    return [
        ("    λ = -b = ", shown(format_measured, e["decay_rate"].pair(),
                                e["decay_rate_error"].pair()), f" 1/{unit}" if unit else ""),
        ("    I0 = ", shown(format_measured, e["initial_intensity"].pair(),
                            e["initial_intensity_error"].pair()), " отсч." if counts else ""),
        ("    T  = ", shown(format_measured, e["half_life"].pair(),
                            e["half_life_error"].pair()), after_t),
    ]


def expected_statistics_text(r, unit):
    """The statistics' lines: each a tuple of parts, a part either a literal
    text or the set of texts a figure may show as."""
    lines = []
    if r.table_warned():
        lines.append(("T таблицы (одинарная точность, как в окне) отличается от точного на ",
                      shown(lambda v: format_value(abs(v), 2), r.table_off.pair()),
                      " σ; в отчёт идёт T из последней строки"))
    lines.append(("Статистика в двойной точности по отсчётам, как они прочитаны (T = ln 2/λ; "
                  "таблица, как окно, берёт 0.693 вместо ln 2 — разница 0.021 %):",))
    lines.append(("  прямая МНК по ln y (её в одинарной точности считает подгонка выше):",))
    line = r.line
    lines.append(("    наклон b = ", shown(format_measured, line["slope"].pair(),
                                          line["slope_error"].pair()),
                  ", ln I0 = a = ", shown(format_measured, line["intercept"].pair(),
                                          line["intercept_error"].pair())))
    lines += estimate_lines(line, unit, r.counts)
    if r.n < 3:
        lines.append(("    погрешности, доверительный интервал и R² по остаткам не определены: "
                      "при n = 2 у остатков нет степеней свободы",))
    else:
        head = f"    95 % доверительный интервал T (Стьюдент, {degrees(r.n)}): "

        def end(figure):
            return shown(format_at_place_of, figure.pair(), line["half_life_error"].pair())
        after_t = f" {unit}" if unit else ""
        if r.interval_kind == "bounded":
            lines.append((head + "от ", end(r.interval_low), " до ", end(r.interval_high),
                          after_t))
        elif r.interval_kind == "two_rays":
            lines.append((head + "T ≤ ", end(r.interval_low), after_t, " или T ≥ ",
                          end(r.interval_high), after_t, " (интервал наклона содержит 0)"))
        lines.append(("    R² = ", shown(format_r_squared, r.line_r_squared.pair())))
    if not r.counts:
        lines.append(("  пуассоновская подгонка не делается: не все интенсивности — целые "
                      "числа (числа отсчётов)",))
        return lines + quote_lines(r, unit) + [("",)]
    lines.append(("  пуассоновская подгонка максимального правдоподобия (интенсивности — "
                  "числа отсчётов):",))
    lines += estimate_lines(r.poisson, unit, True)
    if r.p_value.value is None:
        lines.append(("    χ² Пирсона не проверяет закон: при n = 2 нет степеней свободы",))
        return lines + quote_lines(r, unit) + [("",)]
    chi2 = ("χ²/ν = ", shown(lambda v: format_value(v, 3, keep_zeros=True),
                             r.chi2_per_dof.pair()), ", ", shown(p_value_text, r.p_value.pair()))
    lines.append(("    χ² Пирсона = ", shown(format_value, r.chi2.pair()),
                  f" ({degrees(r.n)}), ") + chi2)
    if r.poor_fit:
        lines.append(("    закон распада плохо описывает отсчёты: ",) + chi2
                     + (" — проверьте фон, мёртвое время счётчика или вторую компоненту",))
        lines.append(("    с погрешностями, умноженными на √(χ²/ν):",))
        lines += estimate_lines(r.scaled, unit, True)
    return lines + quote_lines(r, unit, chi2) + [("",)]




def quote_lines(r, unit, chi2=None):
    """The last line, the quote: the Poisson fit of counts (its errors scaled
    where it is a poor fit, with the warning below), the line otherwise."""
    after_t = f" {unit}" if unit else ""
    if not r.counts:
        head = ("для отчёта: T = ", ANY, after_t)
        if r.interval_kind != "bounded":
            tail = [("  при n = 2 погрешность T не определена: нужно больше отсчётов",)] \
                if r.n < 3 else [("  интервал наклона содержит 0: распад в пределах "
                                  "погрешности не виден",)]
            return [head + (" (прямая МНК по ln y)",)] + tail
        return [head + (" (95 %: от ", ANY, " до ", ANY, after_t,
                        ", по Стьюденту; прямая МНК по ln y)")]
    value = r.poisson["half_life"]
    error = (r.scaled if (r.chi2_per_dof.value or 0) > 1 else r.poisson)["half_life_error"]
    head = ("для отчёта: T = ", shown(format_measured, value.pair(), error.pair()), after_t)
    if r.quote_open:
        # No decay within the error: no interval, and the warning says why.
        lines = [head + (" (пуассоновская подгонка)",),
                 ("  интервал наклона содержит 0: распад в пределах погрешности не виден",)]
    else:
        lines = [head + (" (95 %: от ", ANY, " до ", ANY, after_t,
                         ", профиль правдоподобия; пуассоновская подгонка)")]
    if (r.chi2_per_dof.value or 0) > 1 and not r.poor_fit:
        # Scaled though no poor fit: the line under the quote says by how much.
        lines.append(("  σ умножена на √(χ²/ν) = ",
                      shown(lambda v: format_value(math.sqrt(v), 3, keep_zeros=True),
                            r.chi2_per_dof.pair()),
                      ": отсчёты разбросаны больше, чем у пуассоновских"))
    if r.poor_fit:
        lines.append(("  закон плохо описывает отсчёты (",) + chi2
                     + ("): σ умножена на √(χ²/ν); проверьте фон, мёртвое время счётчика или "
                        "вторую компоненту",))
    return lines


# A figure of the text that the test does not work out itself (the profile's
# interval, the sandwich error): the quote's tests against scipy check those.
ANY = None


def line_pattern(parts):
    pattern = ""
    for part in parts:
        if part is ANY:
            pattern += r".+?"
        elif isinstance(part, str):
            pattern += re.escape(part)
        else:
            pattern += "(?:" + "|".join(re.escape(t) for t in sorted(part)) + ")"
    return re.compile(pattern)


# ---- the test ---------------------------------------------------------------

CSV_COLUMNS = [
    "file", "n", "time_unit", "I0", "sigma_I0", "T", "sigma_T", "lambda", "sigma_lambda", "R2",
    "T95_kind", "T95_low", "T95_high", "table_I0", "table_T", "table_T_off_sigma", "poisson_I0",
    "poisson_sigma_I0", "poisson_T", "poisson_sigma_T", "poisson_lambda", "poisson_sigma_lambda",
    "chi2", "dof", "chi2_per_dof", "p", "poor_fit", "scaled_sigma_I0", "scaled_sigma_T",
    "scaled_sigma_lambda", "quote_model", "quote_T", "quote_T_error", "quote_T95_low",
    "quote_T95_high", "quote_T2", "quote_T2_error", "quote_T2_95_low", "quote_T2_95_high",
    "quote_poor_fit", "quote_warnings", "warnings", "warning_kinds", "table_error_number",
    "table_error", "error_number", "error",
]
QUOTE_COLUMNS = {c for c in CSV_COLUMNS if c.startswith("quote_")}
JSON_ESTIMATE = {
    "slope": "slope", "slope_error": "slope_error", "intercept": "intercept",
    "intercept_error": "intercept_error", "I0": "initial_intensity",
    "I0_error": "initial_intensity_error", "T": "half_life", "T_error": "half_life_error",
    "decay_rate": "decay_rate", "decay_rate_error": "decay_rate_error",
}


class StatisticsEndToEnd(program_case.ProgramCase):
    folder_prefix = "decayfit-statistics-"
    cases = None

    @classmethod
    def setUpClass(cls):
        cls.cases = [(name, kind, times, values, Reference(times, values))
                     for name, kind, times, values in make_cases()]

    def run_program(self, *args):
        result = subprocess.run([str(BINARY), *args], cwd=self.folder, env=self.env,
                                capture_output=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        # Every file is read whole: standard error has the warnings of the
        # figures (a poor fit, T < 0) and nothing else.
        for line in result.stderr.decode().splitlines():
            self.assertTrue(line.startswith("decayfit: предупреждение: в файле «"), line)
        return result.stdout.decode()

    def write_case(self, name, times, values):
        text = f"{len(times)}\n" + "".join(f"{t},{v}\n" for t, v in zip(times, values))
        (self.folder / f"{name}.txt").write_text(text)
        return f"{name}.txt"

    def outputs(self, name, unit):
        with_unit = ["--time-unit", unit] if unit else []
        return {form: self.run_program("--fit", name, "--format", form, *with_unit)
                for form in ("text", "csv", "json")}

    def assert_figure(self, actual, figure, what):
        if figure.value is None:
            self.assertIsNone(actual, f"{what}: undefined, yet given")
            return
        self.assertIsNotNone(actual, f"{what}: {figure.value!r} expected, none given")
        self.assertLessEqual(abs(actual - figure.value), figure.tolerance,
                             f"{what}: {actual!r} against the reference's {figure.value!r}")

    def test_the_table_of_files_holds_its_kinds(self):
        # Each file has to be what its name says, or the checks below prove less.
        for name, kind, _, values, r in self.cases:
            with self.subTest(name):
                self.assertEqual(r.counts, kind != "rates")
                if kind == "clean":
                    self.assertFalse(r.poor_fit)
                    self.assertFalse(r.table_warned())
                if kind == "poor_fit":
                    self.assertTrue(r.poor_fit)
                if kind == "two_rays":
                    self.assertEqual(r.interval_kind, "two_rays")
                    self.assertIsNotNone(r.interval_low.value)
                    self.assertIsNotNone(r.interval_high.value)
                if kind == "n2":
                    self.assertEqual((r.n, r.interval_kind), (2, "undefined"))
                if kind == "n3":
                    self.assertEqual(r.n, 3)
                if kind == "above_2_24":
                    self.assertTrue(any(float(v) != nearest_single(v) for v in values))
                if kind == "table_off":
                    self.assertEqual(r.n, 16384)
                    self.assertGreater(abs(r.table_off.value), 5.0)
                if kind == "growing":
                    self.assertLess(r.line["half_life"].value, 0)

    def test_every_figure_of_text_csv_and_json(self):
        for name, kind, times, values, r in self.cases:
            units = [None, UNIT] if kind == "clean" else [None]
            for unit in units:
                with self.subTest(name, unit=unit):
                    file_name = self.write_case(name, times, values)
                    out = self.outputs(file_name, unit)
                    document = json.loads(out["json"])
                    self.assertEqual(len(document["files"]), 1)
                    entry = document["files"][0]
                    self.check_json(entry, r, file_name, unit)
                    self.check_csv(out["csv"], r, file_name, unit)
                    # Whether the profile's interval is bounded: JSON says it,
                    # the text must agree.
                    r.quote_open = entry["quote"]["half_lives"][0]["T95_high"] is None
                    self.check_text(out["text"], entry["lines"], r, file_name, unit)

    def check_estimate_json(self, given, figures, what):
        self.assertEqual(set(given) - {"R2", "T_95", "chi2", "dof", "chi2_per_dof", "p_value",
                                       "poor_fit", "scaled", "iterations"},
                         set(JSON_ESTIMATE), what)
        for key, figure in JSON_ESTIMATE.items():
            self.assert_figure(given[key], figures[figure], f"{what}.{key}")

    def check_json(self, entry, r, file_name, unit):
        self.assertEqual(set(entry), {
            "file", "n", "quote", "time_unit", "table_I0", "table_T", "table_T_off_sigma",
            "table_error", "lines",
            "rows", "least_squares_on_ln_y", "poisson_maximum_likelihood", "warnings",
            "warning_kinds"})
        self.check_quote_json(entry["quote"], r, unit)
        self.assertEqual(entry["file"], file_name)
        self.assertEqual(entry["n"], r.n)
        self.assertEqual(entry["time_unit"], unit)
        self.assert_figure(entry["table_I0"], r.table_i0, "json table_I0")
        self.assert_figure(entry["table_T"], r.table_t, "json table_T")
        self.assert_figure(entry["table_T_off_sigma"], r.table_off, "json table_T_off_sigma")
        self.assertEqual([row["k"] for row in entry["rows"]], list(range(1, r.n + 1)))
        for row, time, measured, fitted in zip(entry["rows"], r.table_time, r.table_intensity,
                                               r.table_fitted):
            self.assert_figure(row["time"], Figure(time), f"json rows[{row['k']}].time")
            self.assert_figure(row["measured"], Figure(measured),
                               f"json rows[{row['k']}].measured")
            self.assert_figure(row["fitted"], fitted, f"json rows[{row['k']}].fitted")

        line = entry["least_squares_on_ln_y"]
        self.check_estimate_json(line, r.line, "json line")
        self.assertEqual(set(line) - set(JSON_ESTIMATE), {"R2", "T_95"})
        self.assert_figure(line["R2"], r.line_r_squared, "json line.R2")
        self.assertEqual(line["T_95"]["kind"], r.interval_kind)
        self.assert_figure(line["T_95"]["low"], r.interval_low, "json T_95.low")
        self.assert_figure(line["T_95"]["high"], r.interval_high, "json T_95.high")

        poisson = entry["poisson_maximum_likelihood"]
        if not r.counts:
            self.assertIsNone(poisson)
            return
        self.check_estimate_json(poisson, r.poisson, "json poisson")
        self.assertEqual(poisson["dof"], r.dof)
        self.assert_figure(poisson["chi2"], r.chi2, "json chi2")
        self.assert_figure(poisson["chi2_per_dof"], r.chi2_per_dof, "json chi2_per_dof")
        self.assert_figure(poisson["p_value"], r.p_value, "json p_value")
        self.assertIs(poisson["poor_fit"], r.poor_fit)
        # Newton's steps are the program's own business; the cap is 100.
        self.assertIsInstance(poisson["iterations"], int)
        self.assertTrue(1 <= poisson["iterations"] <= 100, poisson["iterations"])
        if r.scaled is None:
            self.assertIsNone(poisson["scaled"])
        else:
            self.check_estimate_json(poisson["scaled"], r.scaled, "json scaled")

    @staticmethod
    def expected_quote(r):
        """The fit the quote is, its T and sigma(T): the Poisson fit of counts,
        its errors scaled where it is a poor fit; the line otherwise."""
        if not r.counts:
            # The sandwich error, which the quote's tests hold against scipy.
            return "line", r.line["half_life"], None
        error = (r.scaled if (r.chi2_per_dof.value or 0) > 1 else r.poisson)["half_life_error"]
        return "poisson", r.poisson["half_life"], error

    def check_quote_json(self, quote, r, unit):
        model, value, error = self.expected_quote(r)
        self.assertEqual(quote["model"], model)
        self.assertEqual(len(quote["half_lives"]), 1)
        t = quote["half_lives"][0]
        self.assert_figure(t["T"], value, "json quote T")
        if error is not None:
            self.assert_figure(t["T_error"], error, "json quote T_error")
        self.assertEqual(quote["unit"], unit)
        self.assertIs(quote["poor_fit"], bool(r.counts and r.poor_fit))
        if t["T95_low"] is not None:
            self.assertLess(t["T95_low"], t["T"])
            self.assertLess(t["T"], t["T95_high"])

    def check_csv(self, text, r, file_name, unit):
        reader = csv.reader(io.StringIO(text))
        header = next(reader)
        self.assertEqual(header, CSV_COLUMNS)
        rows = list(reader)
        self.assertEqual(len(rows), 1)
        row = dict(zip(header, rows[0]))
        self.assertEqual(row["file"], file_name)
        self.assertEqual(row["n"], str(r.n))
        self.assertEqual(row["time_unit"], unit or "")
        self.assertEqual(row["T95_kind"], r.interval_kind)
        self.assertEqual((row["error_number"], row["error"]), ("", ""))
        line, poisson, scaled = r.line, {}, {}
        if r.counts:
            poisson = r.poisson
            scaled = r.scaled or {}
        none = Figure(None)
        figures = {
            "I0": line["initial_intensity"], "sigma_I0": line["initial_intensity_error"],
            "T": line["half_life"], "sigma_T": line["half_life_error"],
            "lambda": line["decay_rate"], "sigma_lambda": line["decay_rate_error"],
            "R2": r.line_r_squared, "T95_low": r.interval_low, "T95_high": r.interval_high,
            "table_I0": r.table_i0, "table_T": r.table_t, "table_T_off_sigma": r.table_off,
            "poisson_I0": poisson.get("initial_intensity", none),
            "poisson_sigma_I0": poisson.get("initial_intensity_error", none),
            "poisson_T": poisson.get("half_life", none),
            "poisson_sigma_T": poisson.get("half_life_error", none),
            "poisson_lambda": poisson.get("decay_rate", none),
            "poisson_sigma_lambda": poisson.get("decay_rate_error", none),
            "chi2": r.chi2 if r.counts else none,
            "dof": Figure(r.dof) if r.counts else none,
            "chi2_per_dof": r.chi2_per_dof if r.counts else none,
            "p": r.p_value if r.counts else none,
            "scaled_sigma_I0": scaled.get("initial_intensity_error", none),
            "scaled_sigma_T": scaled.get("half_life_error", none),
            "scaled_sigma_lambda": scaled.get("decay_rate_error", none),
            "quote_T": self.expected_quote(r)[1],
        }
        if r.counts:
            figures["quote_T_error"] = self.expected_quote(r)[2]
        self.assertEqual(set(figures) | {"file", "n", "time_unit", "T95_kind", "poor_fit",
                                         "warnings", "warning_kinds", "error_number", "error",
                                         "table_error_number", "table_error", "quote_T_error"}
                         | QUOTE_COLUMNS,
                         set(CSV_COLUMNS))
        self.assertEqual(row["quote_model"], self.expected_quote(r)[0])
        self.assertEqual(row["quote_T2"], "")
        for column, figure in figures.items():
            given = float(row[column]) if row[column] != "" else None
            self.assert_figure(given, figure, f"csv {column}")
        poor = r.poor_fit if r.counts else None
        self.assertEqual(row["poor_fit"], {None: "", True: "1", False: "0"}[poor])

    def check_text(self, text, list_lines, r, file_name, unit):
        # The heading and the window's list, as JSON has them; then the statistics.
        prefix = f"Вычисление коэффициентов для «{file_name}»\n" + "".join(
            line + "\n" for line in list_lines)
        self.assertTrue(text.startswith(prefix), text[:2000])
        got = text[len(prefix):].split("\n")
        self.assertEqual(got[-1], "")  # the text ends with a line end
        got.pop()
        expected = expected_statistics_text(r, unit)
        # A quoted T below 0 is warned of right under the quote, before the quote's own warnings.
        quoted = (r.poisson if r.counts else r.line)["half_life"].value
        if quoted is not None and quoted < 0:
            after = 1 + next(k for k, parts in enumerate(expected)
                             if parts[0] == "для отчёта: T = ")
            expected.insert(after, (f"  предупреждение: в файле «{file_name}» T < 0: "
                                    "интенсивности растут со временем, а при распаде они "
                                    "убывают — тот ли это файл и не перепутаны ли столбцы?",))
        shown_lines = "\n".join(got)
        self.assertEqual(len(got), len(expected), shown_lines)
        for number, (line, parts) in enumerate(zip(got, expected)):
            self.assertRegex(line, line_pattern(parts).pattern + r"\Z",
                             f"line {number + 1} of the statistics:\n{shown_lines}")


class Rounding(unittest.TestCase):
    """The rounding rules above on figures whose texts are known by hand."""

    def test_rules(self):
        table = [
            (format_measured, (83.021, 0.05), "83.021 ± 0.050"),
            (format_measured, (12345.6, 123.0), "12350 ± 120"),
            (format_measured, (1234567.0, 1234.0), "(1.2346 ± 0.0012)·10⁶"),
            (format_measured, (999997.0, 24.0), "999997 ± 24"),
            (format_measured, (999997.0, 24000.0), "(1.000 ± 0.024)·10⁶"),
            (format_measured, (-150.4, 130.0), "-150 ± 130"),
            (format_measured, (0.0001234, 0.0000012), "(1.234 ± 0.012)·10⁻⁴"),
            (format_measured, (5.0, None), "5"),
            (format_measured, (83.021, 0.0), "83.021 ± 0"),
            (format_measured, (83.021, 1.2e-300), "83.021 ± 1.2·10⁻³⁰⁰"),
            (format_at_place_of, (4095.0031, 0.21), "4095.00"),
            (format_at_place_of, (-52.24, 130.0), "-50"),
            (format_at_place_of, (1232199.0, 1200.0), "1.2322·10⁶"),
            (format_at_place_of, (0.004, 0.21), "0.00"),
            (format_value, (3201.5,), "3201.5"),
            (format_value, (0.00123456,), "0.0012346"),
            (format_value, (999994.0,), "999994"),
            (format_value, (1234567.0,), "1.2346·10⁶"),
            (lambda v: format_value(v, 2), (3.2e-190,), "3.2·10⁻¹⁹⁰"),
            (lambda v: format_value(v, 3), (41.8,), "41.8"),
            (format_r_squared, (0.99999938,), "0.99999938"),
            (format_r_squared, (0.951,), "0.951"),
            (format_r_squared, (1.0,), "1"),
        ]
        for rule, arguments, text in table:
            with self.subTest(arguments=arguments, text=text):
                self.assertEqual(rule(*arguments), text)

    def test_a_boundary_within_the_tolerance_admits_both_sides(self):
        self.assertEqual(shown(format_measured, (2.5, 1e-9), (1.2, 0.0)), {"2.5 ± 1.2"})
        both = shown(format_measured, (2.25, 1e-9), (1.2, 0.0))
        self.assertEqual(both, {"2.2 ± 1.2", "2.3 ± 1.2"})


if __name__ == "__main__":
    sys.exit(program_case.run_tests(__doc__, "BINARY"))
