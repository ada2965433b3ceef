#!/usr/bin/python3
"""Make the expected figures of the decay statistics (statistics_reference.txt).

For a table of sample sets it computes, independently of the C++ code:
- the least-squares line on ln y in exact rational arithmetic (fractions) on
  the very doubles the statistics see: each time and intensity is the double
  of its decimal text, and ln y is the double logarithm of it; cross-checked
  against statsmodels' OLS; T = ln 2 / lambda with lambda = -b;
- the Poisson maximum-likelihood fit with statsmodels' GLM (Poisson family,
  log link, IRLS) on centred times at a tight tolerance; where IRLS fails
  (mu = y exactly, or the outlier case, on which undamped IRLS swings out of
  range) scipy's trust-region Newton method; then Newton steps in numpy until
  they vanish, the score checked to be 0, the errors from the inverse of the
  Fisher information at that optimum; Pearson's chi2 with n - 2 degrees of
  freedom, its upper tail from scipy.stats.chi2.sf checked against the closed
  forms of integer degrees of freedom, and the errors scaled by
  sqrt(chi2 / (n - 2));
- Student's t quantiles: scipy.stats.t.ppf, refined by Newton's method on
  scipy.special.betainc (t.ppf of scipy 1.10 is good to about 1e-9 only),
  and for dof >= 1000 by the Cornish-Fisher expansion; checked against the
  closed forms for 1 and 2 degrees of freedom;
- for fitStraightLine, the exact line through a table of double pairs.

    /usr/bin/python3 make_statistics_reference.py           # (re)write the file
    /usr/bin/python3 make_statistics_reference.py --check   # exit 1 if it differs

--check compares every word of every line. The inputs and the exact figures
of fitStraightLine must be the same; a figure that went through numpy, scipy,
statsmodels or the C library's log and exp may differ by 1e-9 relative, and
one whose exact value can be 0 by 1e-12 of its scale (see tolerance()).
Exits 77 (a skipped test) when numpy, scipy or statsmodels are missing.
"""

import difflib
import math
import sys
import warnings
from fractions import Fraction
from pathlib import Path
from statistics import NormalDist

import reference_file

try:
    import numpy as np
    import statsmodels.api as sm
    from scipy import optimize, special, stats
    from statsmodels.tools.sm_exceptions import PerfectSeparationError
except ImportError as error:
    print(f"skipped: {error}", file=sys.stderr)
    sys.exit(77)

HERE = Path(__file__).resolve().parent
DEFAULT_FILE = HERE / "statistics_reference.txt"

# The double nearest ln 2, as the statistics use it.
LN2 = math.log(2.0)
assert LN2 == 0.6931471805599453
# Below this p-value the Poisson fit is a poor one.
POOR_FIT_BELOW = 0.01
UNDEFINED = "undefined"
# How far --check lets a figure made through numpy, scipy, statsmodels or
# the C library's log and exp move: their last digits follow the machine's
# CPU (numpy's AVX-512 paths, libm's FMA variants) and the library's version.
LIBRARY_TOLERANCE = 1e-9
# The absolute floor of such a figure whose exact value can be 0, as a part
# of its scale (see scale()): rounding noise is a few 1e-16 of it.
ZERO_FLOOR = 1e-12


def poisson_counts(seed, times, initial, half_life):
    # RandomState's streams are frozen: the same counts with every numpy.
    rng = np.random.RandomState(seed)
    return [float(rng.poisson(initial * 2.0 ** (-t / half_life))) for t in times]


def decay_cases():
    """(name, times, intensities): the doubles of the items' decimal texts."""
    cases = [
        # ln y exactly on a line up to the rounding of the logarithms.
        ("exact_halving", [0, 10, 20, 30, 40, 50], [64, 32, 16, 8, 4, 2]),
        ("two_samples", [0, 10], [1000, 500]),
        ("three_samples", [0, 5, 10], [1000, 740, 480]),
        ("two_times", [0, 0, 0, 20, 20, 20], [1000, 980, 1030, 250, 262, 241]),
        ("growing", [0, 1, 2, 3, 4, 5], [100, 130, 171, 218, 291, 370]),
        # At these times rounding noise would make a Poisson slope of 1e-33.
        ("flat", [1.1, 5.1, 13.3, 15.9, 29.6, 40.1], [500] * 6),
        # The slope's interval holds 0: T is unbounded.
        ("no_clear_decay", [0, 1, 2, 3, 4], [100, 104, 97, 101, 99]),
        ("fractional_intensities", [0, 2, 4, 6, 8], [1000.5, 707.25, 500.125, 353.5, 250.0625]),
        ("decimal_values", [0.1, 0.2, 0.3, 0.4, 0.5], [99.9, 70.7, 50.1, 35.3, 25.02]),
        # Times in seconds of a clock far from 0; I0 at time 0 is far beyond
        # the range of double, the half-life is not.
        ("large_offset", [1000000 + k for k in range(10)],
         [4000, 3100, 2500, 1970, 1600, 1240, 990, 800, 630, 495]),
        # Clock time in minutes: times that are not singles exactly.
        ("clock_minutes", [46.8, 47.1, 47.4, 47.7, 48.0, 48.3, 48.6],
         [812, 731, 650, 590, 531, 470, 428]),
        # Times in hours written to 17 digits by another program.
        ("hours_in_sevenths", [k / 7 for k in range(1, 8)], [900, 820, 745, 690, 610, 566, 515]),
        # One large count among ones: the line on ln y and the Poisson fit
        # are far apart, and the Poisson fit has to take shortened steps.
        ("outlier_counts", [0, 1, 2, 3, 4, 5, 6, 7], [1, 1, 2, 1, 1, 1, 1, 100000]),
    ]
    times = [5 * k for k in range(20)]
    cases.append(("noisy_counts", times, poisson_counts(7, times, 5000, 30)))
    times = [2 * k for k in range(25)]
    cases.append(("low_counts", times, poisson_counts(11, times, 40, 12)))
    times = [k for k in range(12)]
    cases.append(("large_counts", times, poisson_counts(5, times, 9_000_000, 4)))
    # A constant background under the decay: chi2 / nu far above 1, p tiny.
    times = [3 * k for k in range(30)]
    cases.append(("counts_over_background", times,
                  [c + b for c, b in zip(poisson_counts(13, times, 6000, 20),
                                         poisson_counts(17, times, 400, math.inf))]))
    # Counts above 2^24, which a single cannot hold exactly.
    times = [k for k in range(8)]
    cases.append(("counts_above_2_24", times, poisson_counts(19, times, 30_000_000, 9)))
    cases.append(("fractions_above_2_24", [0, 1, 2, 3],
                  [20000000.5, 18000001.5, 16200000.25, 14580000.75]))
    # As many samples as make the window's single-precision table lose digits.
    times = [0.25 * k for k in range(16384)]
    cases.append(("samples_16384", times, poisson_counts(23, times, 20000, 1500)))
    return cases


def line_cases():
    """(name, x, y) as doubles, for fitStraightLine."""
    rng = np.random.RandomState(3)
    scattered_x = [float(v) for v in rng.uniform(-50, 50, 40)]
    # Uniform draws only: a normal draw goes through the C library's log, whose
    # last bit can differ between CPUs, and these points must be the same everywhere.
    scattered_y = [0.3 * v + float(e) for v, e in zip(scattered_x, rng.uniform(-3, 3, 40))]
    many_x = [1e12 + float(v) for v in rng.uniform(0, 1, 200)]
    many_y = [2e8 + 0.5 * (v - 1e12) + float(e) for v, e in zip(many_x, rng.uniform(-0.02, 0.02, 200))]
    return [
        ("simple", [0.0, 1.0, 2.0, 3.0], [1.0, 3.0, 2.0, 5.0]),
        ("two_points", [1.0, 3.0], [2.0, -2.0]),
        # Offsets that cancel every digit of a one-pass formula.
        ("offset_1e9", [1e9, 1e9 + 0.25, 1e9 + 0.5, 1e9 + 1.0, 1e9 + 1.5],
         [3e8 + 0.1, 3e8 + 0.35, 3e8 + 0.4, 3e8 + 1.1, 3e8 + 1.3]),
        ("seconds_1e6", [1000000.0, 1000001.0, 1000002.0], [8.29, 8.05, 7.84]),
        ("clock_minutes", [46.8, 47.1, 47.4, 47.7], [6.7, 6.55, 6.41, 6.22]),
        ("constant_y", [0.0, 1.0, 5.0], [0.1, 0.1, 0.1]),
        ("tenths", [0.1 * k for k in range(1, 11)], [0.7 - 0.03 * k for k in range(1, 11)]),
        ("scattered", scattered_x, scattered_y),
        # Many points far from 0: without the corrections by the sums of the
        # deviations, Sxx keeps only 8 digits here.
        ("many_far_points", many_x, many_y),
    ]


# ---- the exact line --------------------------------------------------------


def exact_line(xs, ys):
    n = len(xs)
    fx = [Fraction(v) for v in xs]
    fy = [Fraction(v) for v in ys]
    mean_x = sum(fx) / n
    mean_y = sum(fy) / n
    sxx = sum((v - mean_x) ** 2 for v in fx)
    sxy = sum((u - mean_x) * (v - mean_y) for u, v in zip(fx, fy))
    syy = sum((v - mean_y) ** 2 for v in fy)
    slope = sxy / sxx
    return {
        "slope": slope,
        "intercept": mean_y - slope * mean_x,
        "mean_x": mean_x,
        "mean_y": mean_y,
        "sxx": sxx,
        "sxy": sxy,
        "syy": syy,
    }


def sqrt_fraction(value):
    """The square root of a non-negative Fraction, to double precision."""
    if value == 0:
        return 0.0
    root = math.sqrt(float(value))
    # One Newton step in exact arithmetic takes the rounding of float(value) out.
    r = Fraction(root)
    return float((r + value / r) / 2)


def exp_or_none(a):
    try:
        value = math.exp(a)
    except OverflowError:
        return None
    return value if value > 0.0 else None


def finite_or_none(value):
    return value if value is not None and math.isfinite(value) else None


# ---- Student's t -----------------------------------------------------------


def cornish_fisher(p, dof):
    z = Fraction(NormalDist().inv_cdf(p))
    nu = Fraction(dof)
    g1 = (z**3 + z) / 4
    g2 = (5 * z**5 + 16 * z**3 + 3 * z) / 96
    g3 = (3 * z**7 + 19 * z**5 + 17 * z**3 - 15 * z) / 384
    g4 = (79 * z**9 + 776 * z**7 + 1482 * z**5 - 1920 * z**3 - 945 * z) / 92160
    g5 = (27 * z**11 + 339 * z**9 + 930 * z**7 - 1782 * z**5 - 765 * z**3 + 17955 * z) / 368640
    return float(z + g1 / nu + g2 / nu**2 + g3 / nu**3 + g4 / nu**4 + g5 / nu**5)


def refined_ppf(p, dof):
    """t.ppf refined by Newton's method on the incomplete beta function."""
    q = min(p, 1.0 - p)
    by_tail = q < 0.25
    target = q if by_tail else 1.0 - 2.0 * q
    t = abs(float(stats.t.ppf(p, dof)))
    for _ in range(50):
        w = t * t / dof
        if by_tail:
            value = special.betainc(dof / 2, 0.5, 1.0 / (1.0 + w)) / 2
            derivative = -stats.t.pdf(t, dof)
        else:
            value = special.betainc(0.5, dof / 2, w / (1.0 + w))
            derivative = 2.0 * stats.t.pdf(t, dof)
        step = (target - value) / derivative
        t += step
        if abs(step) <= 1e-16 * t:
            break
    return math.copysign(t, p - 0.5)


def t_quantile(p, dof):
    if p == 0.5:
        return 0.0  # the median, by symmetry; the refinement has nothing to aim at
    # scipy's incomplete beta loses about dof / 2 units of the last place;
    # there the expansion is the better reference, good to 1e-16 for |z| < 5.
    if dof >= 1000 and abs(NormalDist().inv_cdf(p)) < 4:
        return cornish_fisher(p, dof)
    return refined_ppf(p, dof)


def check_t_quantile():
    for p in (0.6, 0.9, 0.975, 0.99, 0.999):
        one = 1.0 / math.tan(math.pi * (1.0 - p))
        two = (2 * p - 1) / math.sqrt(2 * p * (1 - p))
        for dof, exact in ((1, one), (2, two)):
            got = t_quantile(p, dof)
            assert abs(got - exact) <= 1e-14 * exact, (dof, p, got, exact)
    for dof in (1000, 3000):
        for p in (0.6, 0.9, 0.975, 0.999):
            a, b = cornish_fisher(p, dof), refined_ppf(p, dof)
            assert abs(a - b) <= 1e-12 * a, (dof, p, a, b)


QUANTILE_CASES = [
    (dof, p)
    for dof in (1, 2, 3, 4, 5, 7, 10, 17, 30, 50, 100, 300, 1000, 5000, 32765)
    for p in (0.975, 0.5, 0.6, 0.75, 0.25, 0.9, 0.99, 0.999, 0.9999, 0.025, 1e-6, 0.5000001)
    if not (dof >= 1000 and p in (1e-6,))
]


# ---- the decay statistics --------------------------------------------------


def estimate(a, b, sigma_a, sigma_b):
    figures = {"slope": b, "intercept": a, "slope_error": sigma_b, "intercept_error": sigma_a}
    i0 = exp_or_none(a)
    figures["initial_intensity"] = i0
    figures["initial_intensity_error"] = (
        finite_or_none(i0 * sigma_a) if i0 is not None and sigma_a is not None else None
    )
    figures["decay_rate"] = -b
    figures["decay_rate_error"] = sigma_b
    half_life = finite_or_none(LN2 / -b) if b != 0.0 else None
    figures["half_life"] = half_life
    figures["half_life_error"] = (
        finite_or_none(abs(half_life) * (sigma_b / abs(b)))
        if half_life is not None and sigma_b is not None
        else None
    )
    return figures


def half_life_at(slope):
    try:
        return LN2 / -slope
    except ZeroDivisionError:
        return None


def half_life_interval(low_slope, high_slope):
    """(kind, low, high): the image of the slope interval under T = ln 2 / -b."""
    if low_slope == 0.0 and high_slope == 0.0:
        return "undefined", None, None
    if low_slope <= 0.0 <= high_slope:
        low = half_life_at(high_slope) if high_slope > 0.0 else -math.inf
        high = half_life_at(low_slope) if low_slope < 0.0 else math.inf
        return "two_rays", low, high
    return "bounded", half_life_at(low_slope), half_life_at(high_slope)


def line_statistics(xs, ys):
    """The line on ln y, exactly; returns (figures, library figures)."""
    n = len(xs)
    logs = [math.log(v) for v in ys]
    line = exact_line(xs, logs)
    b, a = line["slope"], line["intercept"]
    sxx, sxy, syy = line["sxx"], line["sxy"], line["syy"]
    figures = {}
    sigma_a = sigma_b = None
    interval = None
    if n > 2:
        variance = (syy - sxy * sxy / sxx) / (n - 2)
        figures["residual_sd"] = sqrt_fraction(variance)
        sigma_b = sqrt_fraction(variance / sxx)
        sigma_a = sqrt_fraction(variance * (Fraction(1, n) + line["mean_x"] ** 2 / sxx))
        spread = t_quantile(0.975, n - 2) * sigma_b
        interval = half_life_interval(float(b) - spread, float(b) + spread)
    else:
        figures["residual_sd"] = None
    figures.update(estimate(float(a), float(b), sigma_a, sigma_b))
    figures["r_squared"] = float(sxy * sxy / (sxx * syy)) if syy != 0 else None
    if interval is None:
        interval = ("undefined", None, None)
    figures["interval_kind"], figures["interval_low"], figures["interval_high"] = interval

    # statsmodels' OLS on centred times must tell the same.
    centre = float(line["mean_x"])
    design = np.column_stack([np.ones(n), np.array(xs) - centre])
    with warnings.catch_warnings():  # no residual degrees with n = 2
        warnings.simplefilter("ignore")
        ols = sm.OLS(np.array(logs), design).fit()
        bse = ols.bse
    assert math.isclose(ols.params[1], float(b), rel_tol=1e-9, abs_tol=1e-15), ols.params
    if n > 2 and figures["residual_sd"] > 1e-10:
        assert math.isclose(bse[1], sigma_b, rel_tol=1e-7)
        if syy != 0:
            assert math.isclose(ols.rsquared, figures["r_squared"], rel_tol=1e-9)
    return figures


def poisson_optimum(design, counts):
    """The maximum of the Poisson likelihood: statsmodels' GLM by IRLS, or,
    where IRLS fails, scipy's trust-region Newton method; then Newton steps
    on the exact score until they vanish."""
    model = sm.GLM(counts, design, family=sm.families.Poisson())
    params = None
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            fit = model.fit(method="IRLS", tol=1e-14, maxiter=200)
        if fit.converged:
            params = np.array(fit.params)
    except (PerfectSeparationError, ValueError):
        # IRLS refuses mu = y (two samples, counts exactly on the law), and
        # undamped it swings out of range on the outlier case.
        pass
    from_statsmodels = params is not None
    if params is None:
        def minus_log_likelihood(p):
            eta = design @ p
            return float(np.exp(eta).sum() - (counts * eta).sum())

        def gradient(p):
            return design.T @ (np.exp(design @ p) - counts)

        def hessian(p):
            return design.T @ (np.exp(design @ p)[:, None] * design)

        result = optimize.minimize(minus_log_likelihood, [math.log(counts.mean()), 0.0],
                                   jac=gradient, hess=hessian, method="trust-exact",
                                   options={"gtol": 1e-9 * counts.sum(), "maxiter": 1000})
        params = np.array(result.x)
    start = params.copy()
    for _ in range(30):
        mu = np.exp(design @ params)
        step = np.linalg.solve(design.T @ (mu[:, None] * design), design.T @ (counts - mu))
        params = params + step
        if np.max(np.abs(design @ step)) <= 1e-15:
            break
    if from_statsmodels:
        assert np.max(np.abs(design @ (params - start))) <= 1e-9, (start, params)
    return params


def poisson_statistics(xs, ys):
    n = len(xs)
    if any(v != math.floor(v) for v in ys):
        return {"outcome": "not_counts"}
    centre = float(np.mean(xs))
    design = np.column_stack([np.ones(n), np.array(xs) - centre])
    counts = np.array(ys)
    if all(v == ys[0] for v in ys):
        # The optimum is mu = y with slope 0; iterating leaves rounding noise.
        alpha, b, mu = math.log(ys[0]), 0.0, counts
    else:
        params = poisson_optimum(design, counts)
        alpha, b = float(params[0]), float(params[1])
        mu = np.exp(design @ params)
    # The score is 0 at the optimum.
    residual = counts - mu
    assert abs(residual.sum()) <= 1e-12 * counts.sum(), residual.sum()
    assert abs((residual * design[:, 1]).sum()) <= 1e-12 * (counts * abs(design[:, 1])).sum()
    # The inverse of the Fisher information at the optimum.
    cov = np.linalg.inv(design.T @ (mu[:, None] * design))
    # ln mu = alpha + b (x - centre): a = alpha - b centre.
    a = alpha - b * centre
    var_a = cov[0, 0] + centre * centre * cov[1, 1] - 2.0 * centre * cov[0, 1]
    figures = {"outcome": "converged"}
    figures.update(estimate(a, b, math.sqrt(var_a), math.sqrt(cov[1, 1])))
    chi2 = float((residual**2 / mu).sum())
    dof = n - 2
    figures["chi2"] = chi2
    figures["dof"] = dof
    figures["chi2_per_dof"] = chi2 / dof if dof > 0 else None
    figures["p_value"] = None
    figures["poor_fit"] = 0
    for key in SCALED_KEYS:
        figures["scaled_" + key] = None
    if dof > 0:
        p = float(stats.chi2.sf(chi2, dof))
        closed = chi2_tail(chi2, dof)
        assert math.isclose(p, closed, rel_tol=1e-12, abs_tol=1e-300), (p, closed)
        figures["p_value"] = p
        figures["poor_fit"] = 1 if p < POOR_FIT_BELOW else 0
        factor = math.sqrt(chi2 / dof)
        scaled = estimate(a, b, factor * math.sqrt(var_a), factor * math.sqrt(cov[1, 1]))
        for key in SCALED_KEYS:
            figures["scaled_" + key] = scaled[key]
    return figures


def chi2_tail(x, dof):
    """P(chi2_dof >= x) in closed form: for even dof exp(-x/2) times a
    partial sum of the exponential series, for odd dof erfc and a sum of
    odd powers of sqrt(x)."""
    half = x / 2.0
    if dof % 2 == 0:
        term, total = 1.0, 1.0
        for k in range(1, dof // 2):
            term *= half / k
            total += term
        return math.exp(-half) * total if total < math.inf else float(stats.chi2.sf(x, dof))
    root = math.sqrt(x)
    tail = math.erfc(root / math.sqrt(2.0))
    term = root * math.sqrt(2.0 / math.pi) * math.exp(-half)
    for k in range(1, (dof + 1) // 2):
        tail += term
        term *= x / (2 * k + 1)
    return tail


ESTIMATE_KEYS = [
    "slope", "intercept", "slope_error", "intercept_error", "decay_rate", "decay_rate_error",
    "initial_intensity", "initial_intensity_error", "half_life", "half_life_error",
]
SCALED_KEYS = [
    "slope_error", "intercept_error", "decay_rate_error", "initial_intensity_error",
    "half_life_error",
]
LINE_KEYS = ESTIMATE_KEYS + [
    "residual_sd", "r_squared", "interval_kind", "interval_low", "interval_high",
]
POISSON_KEYS = ESTIMATE_KEYS + ["chi2", "dof", "chi2_per_dof", "p_value", "poor_fit"] + [
    "scaled_" + key for key in SCALED_KEYS
]


def number(value):
    if value is None:
        return UNDEFINED
    if isinstance(value, str):
        return value
    return repr(float(value))


def make_text():
    check_t_quantile()
    out = [
        "# Expected figures of the decay statistics and of fitStraightLine, made by",
        "# make_statistics_reference.py from its own table of cases: do not edit.",
        "#   decay <case> sample <time> <intensity>      the doubles of the items",
        "#   decay <case> line.<figure> <value>          exact (fractions)",
        "#   decay <case> poisson.<figure> <value>       statsmodels, scipy.stats.chi2",
        "#   line <case> point <x> <y>",
        "#   line <case> <field> <value>                 exact (fractions)",
        "#   quantile <dof> <p> <value>                  refined scipy, Cornish-Fisher",
        "# A value is a number (17 digits), inf, -inf, undefined or a word (a kind).",
    ]
    for name, xs, ys in decay_cases():
        for x, y in zip(xs, ys):
            out.append(f"decay {name} sample {float(x)!r} {float(y)!r}")
        line = line_statistics(xs, ys)
        for key in LINE_KEYS:
            out.append(f"decay {name} line.{key} {number(line[key])}")
        poisson = poisson_statistics(xs, ys)
        out.append(f"decay {name} poisson.outcome {poisson['outcome']}")
        for key in POISSON_KEYS:
            value = poisson.get(key)
            out.append(f"decay {name} poisson.{key} {number(value)}")
    for name, xs, ys in line_cases():
        for x, y in zip(xs, ys):
            out.append(f"line {name} point {x!r} {y!r}")
        for key, value in exact_line(xs, ys).items():
            out.append(f"line {name} {key} {number(value)}")
    for dof, p in QUANTILE_CASES:
        out.append(f"quantile {dof} {p!r} {number(t_quantile(p, dof))}")
    return "\n".join(out) + "\n"


def through_library(words):
    """Whether the line's number went through numpy, scipy, statsmodels or
    the C library's log: the decay figures and the quantiles. The samples,
    the points and the exact line of given doubles are the same everywhere."""
    if words[0] == "quantile":
        return True
    return words[0] == "decay" and words[2] not in EXACT_DECAY_FIGURES


# Decay figures that are the same everywhere: counts, and decisions that no
# case puts near their threshold.
EXACT_DECAY_FIGURES = {"sample", "line.interval_kind", "poisson.dof", "poisson.poor_fit"}


# The scale of a figure whose exact value can be 0: the estimate that an
# error belongs to, the largest |ln y| for the spread of ln y about the line,
# and 1 for Pearson's chi2 per degree of freedom (its size for counts that
# scatter as counts do). On data exactly on the law such a figure is
# rounding noise (3.4e-30 for one CPU, 3.3e-30 for another), which no
# relative tolerance can match.
ERROR_OF = {
    "slope_error": "slope",
    "intercept_error": "intercept",
    "decay_rate_error": "decay_rate",
    "initial_intensity_error": "initial_intensity",
    "half_life_error": "half_life",
}
ERROR_OF.update({"scaled_" + error: value for error, value in list(ERROR_OF.items())})


def scale(words, lines):
    """The magnitude that the absolute floor of a figure is a part of; 0 where
    the figure's exact value is not 0 up to rounding."""
    if words[0] != "decay":
        return 0.0
    fit, _, figure = words[2].partition(".")
    if figure in ERROR_OF:
        value = lines.get(("decay", words[1], f"{fit}.{ERROR_OF[figure]}"))
        return abs(value) if value is not None and math.isfinite(value) else 0.0
    if figure == "residual_sd":
        logs = [abs(math.log(y)) for y in lines.get(("decay", words[1], "samples"), [])]
        return max(logs, default=0.0)
    if figure == "chi2_per_dof":
        return 1.0
    if figure == "chi2":
        return max(1.0, lines.get(("decay", words[1], "poisson.dof"), 0.0))
    return 0.0


def tolerance(words, lines):
    """The absolute difference --check lets the figure on a line have."""
    return max(LIBRARY_TOLERANCE * abs(float(words[-1])), ZERO_FLOOR * scale(words, lines))


def figures_of(lines):
    """The file's numbers by (kind, case, figure), and each case's intensities."""
    found = {}
    for text in lines:
        words = text.split()
        if len(words) == 5 and words[:1] == ["decay"] and words[2] == "sample":
            found.setdefault(("decay", words[1], "samples"), []).append(float(words[4]))
        elif len(words) == 4:
            try:
                found[tuple(words[:3])] = float(words[3])
            except ValueError:
                pass
    return found


def agrees(expected, actual, figures):
    """Whether a made line agrees with the committed one: equal words, or a
    number made through a library within tolerance() of the committed one."""
    ew, aw = expected.split(), actual.split()
    if ew == aw:
        return True
    if len(ew) != len(aw) or not through_library(ew) or ew[:-1] != aw[:-1]:
        return False
    try:
        x, y = float(ew[-1]), float(aw[-1])
    except ValueError:
        return False
    # Equal infinities were equal words; a finite figure is never near one.
    return math.isfinite(x) and math.isfinite(y) and abs(x - y) <= tolerance(ew, figures)


def disagreements(expected, actual):
    """The committed and made lines that do not agree, as a diff's lines."""
    if len(expected) != len(actual):
        return list(difflib.unified_diff(expected, actual, "committed", "made now",
                                         lineterm="", n=0))
    figures = figures_of(expected)
    found = []
    for e, a in zip(expected, actual):
        if not agrees(e, a, figures):
            found += [f"-{e}", f"+{a}"]
    return found


if __name__ == "__main__":
    sys.exit(reference_file.main(make_text, disagreements, DEFAULT_FILE))
