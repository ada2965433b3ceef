#!/usr/bin/env python3
"""The number to quote is one number: text, CSV, JSON and the graph's legend
give the same half-life with the same error for every kind of file.

Usage: quote_agreement_test.py DECAYFIT_BINARY

The files are made here from known truth with a fixed seed; every run is of
the real binary in a fresh folder with no display. Standard library only.
"""

import csv
import io
import json
import math
import random
import re
import subprocess
import sys
from xml.etree import ElementTree

import program_case

BINARY = None
SVG = "{http://www.w3.org/2000/svg}"


def poisson(rng, mean):
    """A Poisson draw, as sums of Knuth's draws of at most 30 each."""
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


def sample_file(times, values):
    return f"{len(times)}\n" + "".join(f"{t:g},{v}\n" for t, v in zip(times, values))


def counts(times, mean, seed):
    rng = random.Random(seed)
    return sample_file(times, [poisson(rng, mean(t)) for t in times])


def decay(a, half_life, t):
    return a * 2.0 ** (-t / half_life)


def dead_time_counts(times, seed, ratio):
    rng = random.Random(seed)
    seen = []
    for t in times:
        mu = decay(8000, 50, t)
        seen.append(poisson(rng, mu / (1 + mu * ratio)))
    return sample_file(times, seen)


TIMES = [4 * k for k in range(40)]
SILVER = [3 * k for k in range(200)]
# (name, the file's text, options, the law whose legend entry is the quote)
CASES = [
    ("counts", counts(TIMES, lambda t: decay(3000, 40, t), 11), [], "Пуассон"),
    ("rates", sample_file(TIMES, [f"{decay(30, 40, t) * (1 + 0.02 * math.sin(t)):.3f}"
                                  for t in TIMES]), [], "МНК по ln y"),
    ("background_not_given", counts(TIMES, lambda t: decay(2000, 40, t) + 600, 12), [],
     "Пуассон"),
    ("fixed_background", counts(TIMES, lambda t: decay(2000, 40, t) + 600, 13),
     ["--background", "600"], "Компонента"),
    ("fitted_background", counts(TIMES, lambda t: decay(2000, 40, t) + 600, 14),
     ["--fit-background"], "Компонента"),
    ("dead_time", dead_time_counts(TIMES, 15, 2.5e-5), ["--dead-time", "2.5e-5", "--interval", "1"],
     "Компонента"),
    ("two_components",
     counts(SILVER, lambda t: decay(3000, 24.6, t) + decay(400, 142, t) + 30, 16),
     ["--model", "two", "--fit-background"], "Компонента"),
]

MEASURED = re.compile(r"T\d? = (\S+ ± [^ ,]+(?: мин)?)")


class QuoteAgreement(program_case.ProgramCase):
    folder_prefix = "decayfit-quote-"

    def run_program(self, *args):
        result = subprocess.run([str(BINARY), *args], cwd=self.folder, env=self.env,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result.stdout.decode()

    def legend_entries(self, svg):
        root = ElementTree.fromstring((self.folder / svg).read_bytes())
        texts = ["".join(t.text or "" for t in group.findall(SVG + "text"))
                 for group in root.iter(SVG + "g")]
        return [t for t in texts if t]

    def test_text_csv_json_and_legend_give_one_quote(self):
        for name, text, options, law in CASES:
            with self.subTest(name):
                (self.folder / "f.txt").write_text(text)
                args = ["--fit", "f.txt", "--time-unit", "мин", *options]
                document = json.loads(self.run_program(*args, "--format", "json"))
                quote = document["files"][0]["quote"]
                self.assertIsNotNone(quote)
                row = next(csv.DictReader(io.StringIO(self.run_program(*args, "--format", "csv"))))
                # CSV and JSON: the same doubles.
                for k, suffix in enumerate(("", "2")):
                    t = quote["half_lives"][k] if k < len(quote["half_lives"]) else None
                    for field, column in (("T", "T"), ("T_error", "T_error")):
                        given = row[f"quote_T{suffix}" if field == "T" else f"quote_T{suffix}_error"]
                        if t is None:
                            self.assertEqual(given, "")
                        else:
                            self.assertEqual(float(given), t[column], (name, field, k))
                self.assertEqual(row["quote_model"], quote["model"])
                self.assertEqual(row["quote_poor_fit"], "1" if quote["poor_fit"] else "0")
                # The text's last line of statistics: each half-life as JSON has it.
                out = self.run_program(*args, "--plot", "g.svg")
                lines = [ln for ln in out.splitlines() if ln.startswith("для отчёта: ")]
                self.assertEqual(len(lines), 1, out)
                shown = MEASURED.findall(lines[0])
                self.assertEqual(len(shown), len(quote["half_lives"]), lines[0])
                for text_figure, t in zip(shown, quote["half_lives"]):
                    value, error = text_figure.removesuffix(" мин").split(" ± ")
                    # Each rounded to the place of the error's second digit.
                    half = 0.5 * 10.0 ** -(len(value) - value.index(".") - 1 if "." in value
                                           else 0)
                    self.assertLessEqual(abs(float(value) - t["T"]), half * 1.000001, text_figure)
                    self.assertLessEqual(abs(float(error) - t["T_error"]), half * 1.000001,
                                         text_figure)
                # The legend: the law quoted shows the very same figures.
                entries = [e for e in self.legend_entries("g.svg") if e.startswith(law)]
                self.assertEqual(len(entries), len(shown), entries)
                for entry, text_figure in zip(entries, shown):
                    self.assertTrue(entry.endswith(text_figure), (entry, text_figure))
                    self.assertNotIn("...", entry)


if __name__ == "__main__":
    sys.exit(program_case.run_tests(__doc__, "BINARY"))
