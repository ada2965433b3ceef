#!/usr/bin/env python3
"""Make the sample data files input_ba.txt, input_p.txt and ag.txt.

The data are synthetic counting-rate measurements (counts per minute) of two
decaying isotopes, with the counting noise of a real detector: every value is
a Poisson-distributed count over a one-minute counting interval. ag.txt, the
user guide's example of real counting data, is activated silver as a Geiger
counter sees it: two isotopes, a background and the counter's dead time.

    python3 make_samples.py           # (re)write the files next to this script
    python3 make_samples.py --check   # exit 1 if the files differ from what
                                      # the script makes

Standard library only, and a fixed seed per isotope, so the output is the
same on every machine.
"""

import argparse
import math
import random
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent

# One counting interval, in minutes: the rates come out as counts per minute.
COUNTING_MINUTES = 1.0


def poisson(rng, mean):
    """One Poisson-distributed count with the given mean.

    Knuth's product-of-uniforms method, applied to chunks of at most 200 so
    that exp(-chunk) stays well inside the double range; a sum of independent
    Poisson counts is again a Poisson count. Only multiplications, compares
    and one exp per chunk: the result does not hang on libm details.
    """
    count = 0
    remaining = mean
    while remaining > 0.0:
        chunk = min(remaining, 200.0)
        remaining -= chunk
        limit = math.exp(-chunk)
        product = rng.random()
        while product > limit:
            count += 1
            product *= rng.random()
    return count


def measurement(rng, times, rate0, half_life):
    """Counting rates at the given times for one source."""
    rows = []
    for t in times:
        mean = rate0 * math.exp(-math.log(2.0) * t / half_life) * COUNTING_MINUTES
        counts = poisson(rng, mean)
        rows.append((t, counts / COUNTING_MINUTES))
    return rows


def barium(rng):
    # 139 Ba, half-life 83.06 min: one reading every 10 minutes for four hours.
    times = [10 * i for i in range(25)]
    return measurement(rng, times, rate0=3200.0, half_life=83.06)


def phosphorus(rng):
    # 32 P, half-life 14.27 days: one reading each working day for five weeks
    # (no readings at the weekends), times in days since the first reading.
    times = [7 * week + day for week in range(5) for day in range(5)]
    return measurement(rng, times, rate0=4500.0, half_life=14.27)


# Activated silver: 110Ag (24.6 s) and 108Ag (2.37 min), counted for 10 s
# every 20 s for ten minutes, with a background of 12 counts per count and a
# non-paralysable counter of 100 µs dead time (what the guide's commands fit);
# times in seconds since the first count.
SILVER_INTERVAL = 10.0
SILVER_BACKGROUND = 12.0
SILVER_DEAD_TIME = 1e-4


def silver(rng):
    rows = []
    for t in [20 * i for i in range(30)]:
        true_counts = (1500.0 * math.exp(-math.log(2.0) * t / 24.6)
                       + 150.0 * math.exp(-math.log(2.0) * t / 142.2) + SILVER_BACKGROUND)
        rate = true_counts / SILVER_INTERVAL
        # A non-paralysable counter registers rate / (1 + rate·τ).
        counted = true_counts / (1.0 + rate * SILVER_DEAD_TIME)
        rows.append((t, poisson(rng, counted)))
    return rows


# File name, generator, seed. Each file has its own seed, so changing one
# isotope's data leaves the other file as it is.
SAMPLES = (
    ("input_ba.txt", barium, 13956),
    ("input_p.txt", phosphorus, 3215),
    ("ag.txt", silver, 10847),
)


def number_text(value):
    """Shortest plain text of a value: 10 -> "10", 2.5 -> "2.5"."""
    if float(value).is_integer():
        return str(int(value))
    return repr(float(value))


def validate(name, rows):
    """The file must suit the fit: 16-bit count, distinct times, y > 0."""
    n = len(rows)
    if not 15 <= n <= 30:
        raise ValueError(f"{name}: {n} samples, expected 15 to 30")
    times = [t for t, _ in rows]
    if len(set(times)) != n:
        raise ValueError(f"{name}: repeated time")
    for t, y in rows:
        if not y > 0:
            raise ValueError(f"{name}: intensity {y} at time {t} is not positive")
        # Read back as single precision: keep values exactly representable.
        if abs(y) >= 2 ** 24 or abs(t) >= 2 ** 24:
            raise ValueError(f"{name}: value too large for exact single precision")


def render(rows):
    lines = [str(len(rows))]
    lines += [f"{number_text(t)},{number_text(y)}" for t, y in rows]
    return ("\n".join(lines) + "\n").encode("ascii")


def generate():
    """File name -> bytes of every sample file."""
    out = {}
    for name, make, seed in SAMPLES:
        rows = make(random.Random(seed))
        validate(name, rows)
        out[name] = render(rows)
    return out


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="compare the files with fresh output; write nothing")
    parser.add_argument("--dir", type=Path, default=HERE,
                        help="folder of the sample files (default: this script's)")
    args = parser.parse_args(argv)

    files = generate()
    if args.check:
        stale = []
        for name, data in files.items():
            path = args.dir / name
            if not path.is_file() or path.read_bytes() != data:
                stale.append(name)
        if stale:
            print("differ from make_samples.py output: " + ", ".join(stale),
                  file=sys.stderr)
            return 1
        print("sample files match make_samples.py")
        return 0

    for name, data in files.items():
        (args.dir / name).write_bytes(data)
        print(f"wrote {args.dir / name}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
