"""The lab files of lab_files.cpp, made draw for draw the same way: the
scenarios, SplitMix64, the Poisson draw by inversion from the mode, and each
file's text and options. Every step is integer arithmetic or one IEEE
operation that C++ does alike (exp, log and lgamma of the C library, and the
regularised gamma function to its last digits), so both give the same
counts."""

import math
from dataclasses import dataclass, field

from scipy import special

MASK = (1 << 64) - 1
LN2 = math.log(2.0)


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def uniform(self):
        return float(self.next() >> 11) * 2.0**-53


def poisson_draw(mean, random):
    u = random.uniform()
    if not mean > 0.0:
        return 0
    mode = math.floor(mean)
    p = math.exp(mode * math.log(mean) - mean - math.lgamma(mode + 1.0))
    cdf = float(special.gammaincc(mode + 1.0, mean))
    k = int(mode)
    if u < cdf:
        while k > 0:
            below = cdf - p
            if not u < below:
                break
            cdf = below
            p = p * float(k) / mean
            k -= 1
        return k
    while u >= cdf:
        k += 1
        p = p * mean / float(k)
        if not p > 0.0:
            break
        cdf += p
    return k


@dataclass
class Scenario:
    name: str
    seed: int
    samples: int
    step: float
    components: list  # (amplitude, half-life)
    background: float
    dead_time_ratio: float
    jitter: float
    rate_divisor: int
    given: str  # none, fitted, counted_once, counted_long
    background_intervals: int
    options: dict = field(default_factory=dict)  # components, dead_time, interval
    misspecified: bool = False


GEIGER = {"dead_time": 2e-4, "interval": 10.0}
TWO = {"components": "two"}

SCENARIOS = [
    Scenario("silver_small_background", 1, 61, 10, [(2000, 24.6), (300, 142)], 15, 0, 0, 1,
             "fitted", 0, TWO),
    Scenario("geiger_dead_time", 2, 24, 10, [(12500, 100)], 0, 2e-5, 0, 1, "none", 0, GEIGER),
    Scenario("background_counted_once", 3, 41, 10, [(1000, 40)], 30, 0, 0, 1, "counted_once", 1),
    Scenario("background_counted_long", 4, 41, 10, [(1000, 40)], 30, 0, 0, 1, "counted_long", 10),
    Scenario("plain_counts", 5, 16, 120, [(1500, 780)], 0, 0, 0, 1, "none", 0),
    Scenario("low_counts_with_zeros", 6, 31, 10, [(60, 30)], 0, 0, 0, 1, "none", 0),
    Scenario("overdispersed_counts", 7, 31, 10, [(3000, 50)], 0, 0, 0.05, 1, "none", 0),
    Scenario("rates_with_decimals", 8, 21, 15, [(2000, 60)], 0, 0, 0, 10, "none", 0),
    Scenario("background_not_given", 9, 41, 10, [(1000, 40)], 30, 0, 0, 1, "none", 0,
             misspecified=True),
]


def count_text(count, divisor):
    if divisor == 1:
        return str(count)
    digits = len(str(divisor - 1))
    return f"{count // divisor}.{count % divisor:0{digits}d}"


def lab_file(scenario, index):
    """(times, intensities as text, options) of file `index`."""
    random = SplitMix64((scenario.seed << 32) + index)
    options = dict(scenario.options)
    if scenario.given == "fitted":
        options["fit_background"] = True
    if scenario.given == "counted_once":
        options["background"] = float(poisson_draw(scenario.background, random))
    if scenario.given == "counted_long":
        k = float(scenario.background_intervals)
        counted = float(poisson_draw(scenario.background * k, random))
        options["background"] = counted / k
        options["background_error"] = math.floor(math.sqrt(counted) / k * 100.0 + 0.5) / 100.0
    times = []
    texts = []
    for i in range(scenario.samples):
        x = scenario.step * i
        mu = scenario.background
        for amplitude, half_life in scenario.components:
            mu += amplitude * math.exp(-LN2 * x / half_life)
        m = mu / (1.0 + scenario.dead_time_ratio * mu)
        if scenario.jitter > 0.0:
            m *= 1.0 + scenario.jitter * (2.0 * random.uniform() - 1.0)
        times.append(float(int(x)))
        texts.append(count_text(poisson_draw(m, random), scenario.rate_divisor))
    return times, texts, options


def file_text(times, texts):
    return f"{len(times)}\n" + "".join(f"{int(x)},{y}\n" for x, y in zip(times, texts))


def true_half_lives(scenario):
    return sorted(h for _, h in scenario.components)
