#!/usr/bin/env python3
"""A class's sample files of one isotope, as a teacher gets them: most are
good counts of T = 13.1 min, a few spoiled the ways students spoil them
(decimal commas, a missing pair, a negative count, UTF-16, an empty file,
the wrong isotope, seconds for minutes, swapped columns). Our own
generator, with a fixed seed; standard library only.

    student_batch.py --write FOLDER [--count 200]   # writes the files there

The tests import it for the files and for the reference that reads them as
the program does.
"""

import argparse
import math
import random
import re
import sys
from pathlib import Path

HALF_LIFE = 13.1  # minutes
SEED = 1311

# How many files of each spoiled kind a batch has; the rest are good.
SPOILED = (
    ("decimal_comma", 3),
    ("missing_pair", 2),
    ("negative_count", 2),
    ("utf16", 2),
    ("empty", 2),
    ("wrong_isotope", 3),
    ("seconds", 3),
    ("swapped", 3),
)

# The error number a spoiled file that fails gets.
FAILS_WITH = {"missing_pair": 62, "negative_count": 5, "utf16": 13, "empty": 62}


def poisson(rng, mean):
    """A Poisson count: Knuth's product of uniforms in chunks of at most 200."""
    count = 0
    while mean > 0.0:
        chunk = min(mean, 200.0)
        mean -= chunk
        limit = math.exp(-chunk)
        product = rng.random()
        while product > limit:
            count += 1
            product *= rng.random()
    return count


def measurement(rng, half_life=HALF_LIFE, time_scale=1.0):
    """Counts read every 1 to 3 minutes, 10 to 24 of them, from 800 to 5000 a
    reading, times from the first reading's end (never 0)."""
    samples = rng.randint(10, 24)
    step = rng.choice((1.0, 2.0, 3.0))
    start = rng.uniform(800.0, 5000.0)
    times = [step * (k + 1) for k in range(samples)]
    counts = [max(1, poisson(rng, start * 2.0 ** (-t / half_life))) for t in times]
    return [t * time_scale for t in times], counts


def number(value):
    return f"{value:g}"


def sample_text(times, counts):
    return f"{len(times)}\n" + "".join(f"{number(t)},{c}\n" for t, c in zip(times, counts))


def spoiled(kind, rng):
    """The bytes of one spoiled file of `kind`."""
    times, counts = measurement(rng)
    if kind == "decimal_comma":
        # Half-minute times written with a comma: "1,5" is two items.
        times = [t - 0.5 for t in times]
        lines = [f"{len(times)}"] + [f"{number(t).replace('.', ',')},{c}"
                                     for t, c in zip(times, counts)]
        return ("\n".join(lines) + "\n").encode()
    if kind == "missing_pair":
        return sample_text(times, counts).rsplit("\n", 2)[0].encode() + b"\n"
    if kind == "negative_count":
        counts[len(counts) // 2] = -counts[len(counts) // 2]
        return sample_text(times, counts).encode()
    if kind == "utf16":
        return sample_text(times, counts).encode("utf-16")
    if kind == "empty":
        return b""
    if kind == "wrong_isotope":
        return sample_text(*measurement(rng, half_life=2.6)).encode()
    if kind == "seconds":
        return sample_text(*measurement(rng, time_scale=60.0)).encode()
    if kind == "swapped":
        return (f"{len(times)}\n" + "".join(f"{c},{number(t)}\n" for t, c in zip(times, counts))
                ).encode()
    raise ValueError(kind)


def batch(count=200, seed=SEED):
    """[(name, bytes, kind)] of `count` files, the spoiled ones spread among
    the good ones, the same on every machine."""
    rng = random.Random(seed)
    kinds = [kind for kind, n in SPOILED for _ in range(n)]
    kinds += ["good"] * (count - len(kinds))
    random.Random(seed + 1).shuffle(kinds)
    files = []
    for k, kind in enumerate(kinds):
        data = sample_text(*measurement(rng)).encode() if kind == "good" else spoiled(kind, rng)
        files.append((f"student_{k + 1:03d}.txt", data, kind))
    return files


def samples_as_read(data):
    """The samples as the program reads them: items ended by a comma, a blank
    or a line end, the count first and then that many pairs; whatever
    follows is left over. None where the program cannot read them."""
    try:
        text = data.decode("ascii")
    except UnicodeDecodeError:
        return None
    items = [item for item in re.split(r"[,\s]+", text) if item]
    if not items:
        return None
    n = int(items[0])
    if len(items) < 1 + 2 * n:
        return None
    values = [float(item) for item in items[1:1 + 2 * n]]
    return values[0::2], values[1::2], len(items) > 1 + 2 * n


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--write", type=Path, required=True, help="the folder to write to")
    parser.add_argument("--count", type=int, default=200)
    arguments = parser.parse_args()
    arguments.write.mkdir(parents=True, exist_ok=True)
    for name, data, _ in batch(arguments.count):
        (arguments.write / name).write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
