#!/usr/bin/env python3
"""Write the seed corpora of the fuzz targets into corpus/<target>/.

    python3 make_corpus.py

fuzz_calc gets the sample files of ../samples and small sample files for
each way a run can end; fuzz_number_text gets values laid out as the target
reads its bytes: a single, a double, then a binary fraction m / 2^s (a
little-endian int32 m and one byte s). fuzz_analysis and fuzz_result_views
get a byte of options, a byte for the target, the options' values and a
sample file (fuzz/fuzz_input.h); fuzz_command_line gets arguments joined by
NUL bytes.

Inputs that once made a target fail are kept apart, in regressions/<target>/,
and never written by this script.
"""

import math
import shutil
import struct
from pathlib import Path

HERE = Path(__file__).resolve().parent
SAMPLES = HERE.parent / "samples"


def write(target, name, data):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("ascii"))


def calc_corpus():
    for sample in sorted(SAMPLES.glob("input_*.txt")):
        shutil.copyfile(sample, HERE / "corpus" / "fuzz_calc" / ("sample_" + sample.name))

    cases = {
        # Runs that finish.
        "worked_example.txt": "2\n0,1000\n10,500\n",
        "growing.txt": "3\n0,100\n10,200\n20,400\n",
        "layouts.txt": "\xef\xbb\xbf2\r\n0 1000\t10\r\n\r\n  500 ,\n",
        "number_forms.txt": "+2\n0e0,1.5E+03\n+1.0e1,5e2\n.5,1.\n",
        "more_pairs_than_n.txt": "2\n0,1000\n10,500\n20,250\nnot read\n",
        "leading_zeros.txt": "0000000000000000000002\n0,1000\n10,500\n",
        "wide_fields.txt": "3\n-123456.75,0.4\n99999.95,99999.5\n123456,1e6\n",
        "tiny_values.txt": "3\n1e-45,1e-30\n0.00001,1e-38\n2,1.4e-45\n",
        "huge_values.txt": "3\n0,3.4e38\n1,3.3e38\n2,3.2e38\n",
        "many_rows.txt": "120\n" + "".join(f"{k},{1000 * 0.97 ** k:.3f}\n" for k in range(120)),
        # f faults at row 1, then at row 2, after a fit that succeeds.
        "f_overflow_row1.txt": "3\n-1,3.4e38\n0,1e38\n1,1e30\n",
        "f_overflow_row2.txt": "3\n0,1e38\n-1,3.4e38\n1,1e30\n",
        # Reading fails.
        "empty.txt": "",
        "blanks_only.txt": " \r\n\t\n",
        "past_end.txt": "3\n0,100\n10,50\n",
        "count_only.txt": "2",
        "negative_n.txt": "-3\n0,1\n",
        "count_min.txt": "-32768\n",
        "count_max_short.txt": "32767\n0,1\n1,2\n",
        "count_too_big.txt": "32768\n0,1\n1,2\n",
        "count_fraction.txt": "2.5\n0,1\n1,2\n",
        "count_exponent.txt": "2e0\n0,1\n1,2\n",
        "bad_item.txt": "2\n0,abc\n10,500\n",
        "empty_item.txt": "2\n0,,1000\n10,500\n",
        "binary.txt": b"\x00\x01\x02\xff\xfe\x80\x98\xa0\xad,\x7f",
        "nul_bytes.txt": b"\x00" * 64,
        "single_overflow.txt": "2\n0,1e39\n10,5\n",
        "long_item.txt": "2\n0,1" + "0" * 900 + "\n10,500\n",
        "long_fraction.txt": "2\n0,0." + "0" * 900 + "1\n10,500\n",
        "long_mantissa.txt": "2\n0," + "3" * 850 + "e-845\n10,500\n",
        # The fit fails.
        "n_zero.txt": "0\n",
        "n_one.txt": "1\n5,100\n",
        "one_time.txt": "2\n5,100\n5,50\n",
        "zero_intensity.txt": "2\n0,0\n10,5\n",
        "negative_intensity.txt": "2\n0,-1\n10,5\n",
        "flat.txt": "2\n0,100\n10,100\n",
        "sum_overflow.txt": "3\n3e38,1\n3e38,2\n1,3\n",
    }
    # The largest count: 32767 samples, alternating between two times.
    cases["count_max.txt"] = "32767\n" + "".join(
        "0,2\n" if k % 2 == 0 else "1,1\n" for k in range(32767))
    for name, data in cases.items():
        write("fuzz_calc", name, data.encode("latin-1") if isinstance(data, str) else data)


def number_text_corpus():
    def single_bits(v):
        return struct.pack("<f", v)

    def double_bits(v):
        return struct.pack("<d", v)

    values = [
        0.0, -0.0, 1.0, -1.0, 0.1, 0.5, 2.5, -2.5, 0.25, 0.75, -0.05, 0.04, 0.45,
        99.5, -99.5, 100.0, 999.9998, 9.997878, 499.99997, 1000.0, 0.000015,
        99999.95, 99999.5, 123456.0, 12345675.0, 16777216.0, 2147483647.0,
        2147483648.0, 1e7, 9999999.0, 1e-5, 1e-4, 0.00012345, 3.4028234663852886e38,
        1.401298464324817e-45, 1e308, 5e-324, 1.7976931348623157e308,
        math.inf, -math.inf, math.nan,
    ]
    fractions = [(1, 1), (5, 1), (-5, 1), (1, 2), (3, 2), (-3, 2), (199, 2), (-199, 2),
                 (7, 3), (12345, 4), (2**31 - 1, 0), (-2**31, 0), (1, 31)]
    for i, v in enumerate(values):
        single = v if not math.isfinite(v) or abs(v) <= 3.4028234663852886e38 else math.inf
        m, s = fractions[i % len(fractions)]
        data = single_bits(single) + double_bits(v) + struct.pack("<iB", m, s)
        write("fuzz_number_text", f"value_{i:02d}.bin", data)


def counts(*components, background=0.0, times=range(0, 40, 2)):
    """A sample file of whole counts from A exp(-t ln 2 / T) terms and a background."""
    rows = [(t, round(sum(a * 0.5 ** (t / h) for a, h in components) + background))
            for t in times]
    return "%d\n" % len(rows) + "".join("%d,%d\n" % row for row in rows)


# The option bits of fuzz/fuzz_input.h, and the codes of its usual values.
BACKGROUND, BACKGROUND_ERROR, FIT_BACKGROUND, DEAD_TIME, TWO, TIME_UNIT = 1, 2, 4, 8, 16, 32
ZERO, ONE, TWO_, TEN, HUNDRED, HALF, MICRO, MILLI = range(8)


def analysis_input(flags, selector, values, samples):
    data = bytes([flags, selector])
    for value in values:
        data += bytes([value]) if isinstance(value, int) else b"\x80" + struct.pack("<d", value)
    return data + samples.encode("latin-1")


def analysis_corpus(target, selectors):
    cases = {
        "plain_worked_example": (0, [], "2\n0,1000\n10,500\n"),
        "plain_counts": (0, [], counts((1000, 10))),
        "time_unit": (TIME_UNIT, [], counts((5000, 7))),
        "fixed_background": (BACKGROUND, [TEN], counts((1000, 10), background=10)),
        "fixed_background_with_error": (BACKGROUND | BACKGROUND_ERROR, [TEN, TWO_],
                                        counts((1000, 10), background=10)),
        "background_above_the_samples": (BACKGROUND, [HUNDRED], counts((50, 10), background=1)),
        "fitted_background": (FIT_BACKGROUND, [], counts((2000, 5), background=40)),
        "dead_time": (DEAD_TIME, [MILLI, ONE], counts((300, 10))),
        "dead_time_saturated": (DEAD_TIME, [MILLI, MICRO], counts((3000, 10))),
        "dead_time_beyond_the_numbers": (DEAD_TIME, [1e300, 1e-300], counts((3000, 10))),
        "two_components": (TWO, [], counts((5000, 2), (1000, 20), times=range(0, 80, 2))),
        "two_components_too_few": (TWO, [], counts((5000, 2), times=range(0, 8, 2))),
        "everything": (FIT_BACKGROUND | DEAD_TIME | TWO | TIME_UNIT, [MICRO, ONE],
                       counts((5000, 2), (1000, 20), background=5, times=range(0, 80, 2))),
        "not_counts": (FIT_BACKGROUND, [], "3\n0,100.5\n1,50.25\n2,25.1\n"),
        "not_a_number_as_background": (BACKGROUND, [math.nan], counts((1000, 10))),
        "bad_item": (0, [], "2\n0,1O\n10,500\n"),
        "tiny_times": (0, [], "2\n1e-40,1000\n2e-40,500\n"),
        "flat": (0, [], "3\n0,100\n1,100\n2,100\n"),
    }
    for name, (flags, values, samples) in cases.items():
        for selector in selectors:
            suffix = "" if len(selectors) == 1 else "_" + ("text", "csv", "json")[selector]
            write(target, name + suffix + ".bin", analysis_input(flags, selector, values, samples))


def command_line_corpus():
    lines = {
        "fit": ["--fit", "a.txt"],
        "everything": ["--fit", "a.txt", "b.txt", "--report", "r.txt", "--plot", "g.svg",
                       "--format", "json", "--title", "Ba", "--time-unit", "мин"],
        "models": ["--fit", "a.txt", "--fit-background", "--dead-time", "1e-6", "--interval",
                   "1", "--model", "two", "--format", "csv"],
        "fixed_background": ["--background=10", "--background-error=3", "--fit", "-"],
        "qt_option_with_escapes": ["--fit", "a.txt", "-style=\x1b]0;PWNED\x07"],
        "qt_options_for_the_window": ["-style", "fusion", "-qwindowtitle", "x", "--user-folder"],
        "qt_option_missing_its_value": ["-qwindowtitle"],
        "help": ["--help"],
        "short_flags": ["-hv"],
        "version": ["--version"],
        "unknown": ["--rep", "r.txt", "--fit", "a.txt"],
        "one_dash": ["-report", "r.txt"],
        "title_too_long": ["--fit", "a.txt", "--title", "т" * 201],
        "number_out_of_range": ["--fit", "a.txt", "--background", "1e400"],
        "report_named_like_an_option": ["--fit", "a.txt", "--report", "--plot", "g.png"],
        "files_after_dashes": ["--fit", "--", "-x.txt", "-"],
        "standard_input_twice": ["--fit", "-", "-"],
        "plot_without_extension": ["--fit", "a.txt", "--plot", "graph"],
        "argument_without_fit": ["a.txt"],
        "invalid_utf8": ["--fit", b"\xff\xfe.txt", "--title", b"\xc3"],
    }
    for name, arguments in lines.items():
        write("fuzz_command_line", name + ".bin",
              b"\0".join(a if isinstance(a, bytes) else a.encode() for a in arguments))


def main():
    (HERE / "corpus" / "fuzz_calc").mkdir(parents=True, exist_ok=True)
    calc_corpus()
    number_text_corpus()
    analysis_corpus("fuzz_analysis", [0])
    analysis_corpus("fuzz_result_views", [0, 1, 2])
    command_line_corpus()


if __name__ == "__main__":
    main()
