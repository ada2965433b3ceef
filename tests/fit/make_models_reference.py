#!/usr/bin/python3
"""Make the expected figures of the counting models (models_reference.txt).

For generated counts with known truth (a background at 5 % and at 30 % of the
first count, dead-time losses of 2 % and 20 %, two components of 24.6 s and
142 s as in activated silver, an inseparable pair of 100 s and 110 s) it
computes, independently of the C++ code:
- the Poisson maximum-likelihood fit of each model with scipy.optimize
  (trust-exact, gradient by complex-step differentiation of the
  log-likelihood, Hessian by central differences of that gradient), polished
  by Newton steps until they vanish; the plain decay checked against
  statsmodels' GLM (Poisson family, log link);
- the errors from the inverse of the Fisher information, sum of
  grad m grad m^T / m, with grad m by complex-step differentiation of the mean;
- with a fixed background B, S's part of sigma(T) as |dT/dB| S, dT/dB by
  Richardson-extrapolated central differences of refits at B +- h;
- the line on ln(y' - B) (y' corrected for dead time) with statsmodels' OLS,
  its dT/dB by differences again;
- -2 ln L, Pearson's chi2 with its upper tail from scipy.stats.chi2, the
  fallbacks (the same rules as the program's) and the likelihood-ratio test.

    /usr/bin/python3 make_models_reference.py           # (re)write the file
    /usr/bin/python3 make_models_reference.py --check   # exit 1 if it differs

--check compares every word of every line: the options, samples, words and
counts must be the same, a figure may differ by 1e-8 relative (with a floor
of 1e-12 absolute) since it went through numpy, scipy and the C library.
Exits 77 (a skipped test) when numpy, scipy or statsmodels are missing.
"""

import difflib
import math
import sys
import warnings
from pathlib import Path

import reference_file

try:
    import numpy as np
    import statsmodels.api as sm
    from scipy import optimize, special, stats
except ImportError as error:
    print(f"skipped: {error}", file=sys.stderr)
    sys.exit(77)

HERE = Path(__file__).resolve().parent
DEFAULT_FILE = HERE / "models_reference.txt"

LN2 = math.log(2.0)
POOR_FIT_BELOW = 0.01
# The program's rules for refusing a richer model.
SINGULAR_BELOW = 1e-12
SPREAD = 2.0
SEPARABLE_RATIO = 1.5
DEAD_TIME_WARNING_ABOVE = 0.10
# An optimum as flat as a background the counts never reach is known only to
# its condition number times double's rounding: numpy and scipy of Debian 12
# and 13 agree there to 3e-9.
LIBRARY_TOLERANCE = 1e-8
ZERO_FLOOR = 1e-12
UNDEFINED = "undefined"


# ---- the cases -------------------------------------------------------------


def counts_of(seed, times, amplitudes, half_lives, background=0.0, ratio=0.0):
    """Poisson counts of the model's observed mean; RandomState's streams are
    frozen, so every numpy gives the same."""
    rng = np.random.RandomState(seed)
    out = []
    for t in times:
        mu = background + sum(a * 2.0 ** (-t / h) for a, h in zip(amplitudes, half_lives))
        out.append(float(rng.poisson(mu / (1.0 + ratio * mu))))
    return out


def cases():
    """(name, times, counts, options, truth). Options as the program takes them:
    background, background_error, fit_background, dead_time, interval, components."""
    out = []
    # B at 5 % and 30 % of the first count, T = 40 s.
    times = [5.0 * k for k in range(61)]
    ys = counts_of(101, times, [1900.0], [40.0], background=100.0)
    truth = {"half_life1": 40.0, "background": 100.0}
    out.append(("background_5_fixed", times, ys, {"background": 100.0}, truth))
    out.append(("background_5_fitted", times, ys, {"fit_background": True}, truth))
    out.append(("background_5_fixed_fraction", times, ys,
                {"background": 100.5, "background_error": 4.0}, truth))
    times = [5.0 * k for k in range(81)]
    ys = counts_of(103, times, [1400.0], [40.0], background=600.0)
    truth = {"half_life1": 40.0, "background": 600.0}
    out.append(("background_30_fixed", times, ys, {"background": 600.0}, truth))
    out.append(("background_30_fitted", times, ys, {"fit_background": True}, truth))
    # A decay that never reaches its background: B cannot be fitted.
    times = [2.0 * k for k in range(20)]
    ys = counts_of(105, times, [5000.0], [400.0], background=50.0)
    out.append(("background_not_reached", times, ys, {"fit_background": True},
                {"half_life1": 400.0}))
    # Dead-time losses of 2 % and 20 % of the first count (dt = 1 s).
    times = [10.0 * k for k in range(31)]
    ratio = 0.02 / 0.98 / 5000.0
    ys = counts_of(107, times, [5000.0], [50.0], ratio=ratio)
    out.append(("dead_time_2", times, ys, {"dead_time": ratio, "interval": 1.0},
                {"half_life1": 50.0}))
    ratio = 0.25 / 50000.0
    ys = counts_of(109, times, [50000.0], [50.0], ratio=ratio)
    out.append(("dead_time_20", times, ys, {"dead_time": 2.0 * ratio, "interval": 2.0},
                {"half_life1": 50.0}))
    # Activated silver: 24.6 s and 142 s, counted over 5 s.
    times = [5.0 * k for k in range(121)]
    ys = counts_of(111, times, [2000.0, 200.0], [24.6, 142.0])
    truth = {"half_life1": 24.6, "half_life2": 142.0}
    out.append(("silver", times, ys, {"components": "two"}, truth))
    times = [5.0 * k for k in range(181)]
    ys = counts_of(113, times, [2000.0, 200.0], [24.6, 142.0], background=20.0)
    truth = {"half_life1": 24.6, "half_life2": 142.0, "background": 20.0}
    out.append(("silver_background", times, ys, {"components": "two", "fit_background": True},
                truth))
    out.append(("silver_fixed_background", times, ys, {"components": "two", "background": 20.0},
                truth))
    # 100 s and 110 s: no counts tell them apart.
    times = [10.0 * k for k in range(51)]
    ys = counts_of(115, times, [1000.0, 1000.0], [100.0, 110.0])
    out.append(("inseparable", times, ys, {"components": "two"},
                {"half_life1": 100.0, "half_life2": 110.0}))
    return out


# ---- the likelihood ----------------------------------------------------------


class Model:
    """A shape: components (1 or 2), background kind, dead-time ratio r = tau / dt.
    theta: per component ln A (at x = 0) and lambda, then B when fitted."""

    def __init__(self, components, background, ratio, fixed=0.0):
        self.components = components
        self.background = background  # "none", "fixed", "fitted"
        self.ratio = ratio
        self.fixed = fixed

    def size(self):
        return 2 * self.components + (1 if self.background == "fitted" else 0)

    def true_mean(self, theta, x):
        mu = theta[-1] if self.background == "fitted" else self.fixed + 0.0 * theta[0]
        for k in range(self.components):
            mu = mu + np.exp(theta[2 * k] - theta[2 * k + 1] * x)
        return mu

    def mean(self, theta, x):
        mu = self.true_mean(theta, x)
        return mu / (1.0 + self.ratio * mu)


def minus_log_likelihood(model, theta, x, y):
    m = model.mean(theta, x)
    return -(y * np.log(m) - m).sum()


def gradient(model, theta, x, y):
    """Complex-step derivatives: exact to rounding."""
    h = 1e-30
    g = np.zeros(len(theta))
    for j in range(len(theta)):
        t = np.array(theta, dtype=complex)
        t[j] += 1j * h
        g[j] = minus_log_likelihood(model, t, x, y).imag / h
    return g


def hessian(model, theta, x, y):
    n = len(theta)
    out = np.zeros((n, n))
    for j in range(n):
        h = 1e-6 * max(1.0, abs(theta[j]))
        up = np.array(theta, dtype=float)
        down = np.array(theta, dtype=float)
        up[j] += h
        down[j] -= h
        out[:, j] = (gradient(model, up, x, y) - gradient(model, down, x, y)) / (2 * h)
    return (out + out.T) / 2


def mean_jacobian(model, theta, x):
    h = 1e-30
    out = np.zeros((len(x), len(theta)))
    for j in range(len(theta)):
        t = np.array(theta, dtype=complex)
        t[j] += 1j * h
        out[:, j] = model.mean(t, x).imag / h
    return out


def maximise(model, x, y, start):
    """The maximum of the likelihood, or None where none is found."""
    def f(t):
        value = minus_log_likelihood(model, t, x, y)
        return value if np.isfinite(value) else 1e300

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        result = optimize.minimize(f, start, jac=lambda t: gradient(model, t, x, y),
                                   hess=lambda t: hessian(model, t, x, y), method="trust-exact",
                                   options={"gtol": 1e-10, "maxiter": 2000})
    theta = np.array(result.x, dtype=float)
    for _ in range(20):
        step = np.linalg.solve(hessian(model, theta, x, y), gradient(model, theta, x, y))
        theta = theta - step
        if np.max(np.abs(step) / np.maximum(1.0, np.abs(theta))) <= 1e-15:
            break
    m = model.mean(theta, x)
    if not np.all(np.isfinite(m)) or not np.all(m > 0):
        return None
    g = gradient(model, theta, x, y)
    # The score vanishes, to the size of the terms it sums.
    scale = np.abs(mean_jacobian(model, theta, x)).sum(axis=0) * (1 + y.max() / m.min())
    if not np.all(np.abs(g) <= 1e-9 * scale):
        return None
    if model.components == 2 and theta[3] > theta[1]:
        theta[[0, 1, 2, 3]] = theta[[2, 3, 0, 1]]
    return theta


def line_start(x, z):
    keep = z > 0
    slope, intercept = np.polyfit(x[keep], np.log(z[keep]), 1)
    return float(intercept), float(-slope)


def start_for(model, x, y, truth):
    corrected = y / (1.0 - y * model.ratio)
    if model.background == "fitted":
        b0 = 0.5 * float(np.mean(corrected[-5:]))
    else:
        b0 = model.fixed
    if model.components == 1:
        a, lam = line_start(x, corrected - b0)
        start = [a, lam]
    else:
        # Near the truth, 10 % off: the optimum is unique where the model is.
        start = []
        for k in (1, 2):
            amp = truth.get(f"amplitude{k}", float(corrected[0]) / 2)
            start += [math.log(amp * 1.1), LN2 / (truth[f"half_life{k}"] * 0.9)]
    if model.background == "fitted":
        start.append(b0)
    return np.array(start)


def fit(model, x, y, s, truth):
    """The figures of one model's fit; s is S of a fixed background."""
    theta = maximise(model, x, y, start_for(model, x, y, truth))
    if theta is None:
        return {"outcome": "not_converged"}, None
    m = model.mean(theta, x)
    jac = mean_jacobian(model, theta, x)
    info = jac.T @ (jac / m[:, None])
    scale = 1.0 / np.sqrt(np.diag(info))
    unit = scale[:, None] * info * scale[None, :]
    values = np.linalg.eigvalsh(unit)
    rcond = values[0] / values[-1] if values[0] > 0 else 0.0
    cov = np.linalg.inv(info)
    n = len(x)
    k = model.size()
    fig = {"outcome": "converged"}
    figures = {}
    significance = []
    x0 = float(np.min(x))
    for c in range(model.components):
        a, lam = float(theta[2 * c]), float(theta[2 * c + 1])
        sa, sl = math.sqrt(cov[2 * c, 2 * c]), math.sqrt(cov[2 * c + 1, 2 * c + 1])
        p = f"c{c + 1}."
        figures[p + "intercept"] = a
        figures[p + "intercept_error"] = sa
        figures[p + "slope"] = -lam
        figures[p + "decay_rate_error"] = sl
        figures[p + "initial_intensity"] = math.exp(a)
        figures[p + "initial_intensity_error"] = math.exp(a) * sa
        figures[p + "half_life"] = LN2 / lam
        figures[p + "half_life_error"] = LN2 / lam * sl / abs(lam)
        var_origin = cov[2 * c, 2 * c] + x0 * x0 * cov[2 * c + 1, 2 * c + 1] \
            - 2 * x0 * cov[2 * c, 2 * c + 1]
        significance.append(1.0 / math.sqrt(var_origin))
    if model.background == "fitted":
        figures["background"] = float(theta[-1])
        figures["background_error"] = math.sqrt(cov[-1, -1])
    else:
        figures["background"] = model.fixed
        figures["background_error"] = None
    # Correlations in ln A, T and B: T = ln 2 / lambda only turns the sign.
    names = []
    for c in range(model.components):
        names += [f"amplitude{c + 1}", f"half_life{c + 1}"]
    if model.background == "fitted":
        names.append("background")
    corr = cov / np.sqrt(np.outer(np.diag(cov), np.diag(cov)))
    sign = np.array([(-1.0 if name.startswith("half_life") else 1.0) for name in names])
    corr = corr * np.outer(sign, sign)
    for i in range(len(names)):
        for j in range(i + 1, len(names)):
            figures[f"corr.{names[i]}.{names[j]}"] = float(corr[i, j])
    minus_two = float(-2.0 * (y * np.log(m) - m - special.gammaln(y + 1.0)).sum())
    chi2 = float(((y - m) ** 2 / m).sum())
    dof = n - k if n > k else 0
    figures["minus_two_log_likelihood"] = minus_two
    figures["chi2"] = chi2
    figures["dof"] = dof
    figures["chi2_per_dof"] = chi2 / dof if dof > 0 else None
    figures["p_value"] = float(stats.chi2.sf(chi2, dof)) if dof > 0 else None
    figures["poor_fit"] = (1 if figures["p_value"] < POOR_FIT_BELOW else 0) if dof > 0 else 0
    factor = math.sqrt(chi2 / dof) if dof > 0 else None
    for c in range(model.components):
        p = f"c{c + 1}."
        figures["scaled." + p + "half_life_error"] = (
            factor * figures[p + "half_life_error"] if factor else None)
        figures["scaled." + p + "initial_intensity_error"] = (
            factor * figures[p + "initial_intensity_error"] if factor else None)
    if model.background == "fitted":
        figures["scaled.background_error"] = (
            factor * figures["background_error"] if factor else None)
    if model.background == "fixed":
        slopes = derivative_in_background(
            lambda b: refit_half_lives(model, x, y, b, theta), model.fixed,
            1e-4 * max(1.0, model.fixed))
        for c in range(model.components):
            p = f"c{c + 1}."
            from_fit = figures[p + "half_life_error"]
            from_b = abs(slopes[c]) * s
            figures[p + "parts.from_fit"] = from_fit
            figures[p + "parts.from_background"] = from_b
            figures[p + "parts.combined"] = math.hypot(from_fit, from_b)
    fig.update(figures)
    verdict = {"rcond": rcond, "significance": significance, "theta": theta}
    return fig, verdict


def refit_half_lives(model, x, y, b, theta):
    shifted = Model(model.components, "fixed", model.ratio, b)
    t = maximise(shifted, x, y, theta)
    return np.array([LN2 / t[2 * c + 1] for c in range(model.components)])


def derivative_in_background(f, b, h):
    """df/dB by Richardson-extrapolated central differences of step h."""
    d1 = (f(b + h) - f(b - h)) / (2 * h)
    d2 = (f(b + h / 2) - f(b - h / 2)) / h
    return (4 * d2 - d1) / 3


# ---- the analysis ------------------------------------------------------------


def background_verdict(fig, verdict):
    if fig["outcome"] != "converged":
        return "not_converged"
    if verdict["rcond"] < SINGULAR_BELOW:
        return "singular_information"
    # A large sigma(B) is no reason: B stays.
    return "none"


def two_verdict(fig, verdict):
    if fig["outcome"] != "converged":
        return "not_converged"
    if verdict["rcond"] < SINGULAR_BELOW:
        return "singular_information"
    lam = verdict["theta"][[1, 3]]
    if not (lam > 0).all():
        return "not_decaying"
    fast, slow = fig["c1.half_life"], fig["c2.half_life"]
    if slow / fast < SEPARABLE_RATIO and fast + SPREAD * fig["c1.half_life_error"] >= \
            slow - SPREAD * fig["c2.half_life_error"]:
        return "half_lives_close"
    return "none"


def line_figures(x, y, ratio, background, s):
    corrected = y / (1.0 - y * ratio)
    b = background if background is not None else 0.0
    keep = corrected - b > 0
    figures = {"left_out": int((~keep).sum())}

    def slope_at(level):
        xs = x[keep]
        return float(sm.OLS(np.log(corrected[keep] - level),
                            np.column_stack([np.ones(len(xs)), xs])).fit().params[1])

    xs = x[keep]
    ols = sm.OLS(np.log(corrected[keep] - b), np.column_stack([np.ones(len(xs)), xs])).fit()
    a, slope = float(ols.params[0]), float(ols.params[1])
    sa, sb = float(ols.bse[0]), float(ols.bse[1])
    figures["slope"] = slope
    figures["intercept"] = a
    figures["slope_error"] = sb
    figures["intercept_error"] = sa
    figures["half_life"] = LN2 / -slope
    figures["half_life_error"] = LN2 / abs(slope) * sb / abs(slope)
    if background is not None:
        # A step well inside the smallest y' - B kept, where ln(y' - B) bends most.
        d_slope = derivative_in_background(slope_at, b, 1e-3 * float(np.min(corrected[keep] - b)))
        from_b = abs(LN2 / slope**2 * d_slope) * s
        figures["parts.from_fit"] = figures["half_life_error"]
        figures["parts.from_background"] = from_b
        figures["parts.combined"] = math.hypot(figures["half_life_error"], from_b)
    return figures


def check_plain_with_glm(x, y, fig):
    """statsmodels' GLM finds the same plain decay."""
    design = np.column_stack([np.ones(len(x)), x])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        glm = sm.GLM(y, design, family=sm.families.Poisson()).fit(method="IRLS", tol=1e-14,
                                                                  maxiter=200)
    assert math.isclose(glm.params[1], fig["c1.slope"], rel_tol=1e-9), (glm.params, fig)
    assert math.isclose(glm.bse[1], fig["c1.decay_rate_error"], rel_tol=1e-7), (glm.bse, fig)


def analyse(times, counts, options, truth):
    x = np.array(times)
    y = np.array(counts)
    ratio = options["dead_time"] / options["interval"] if "dead_time" in options else 0.0
    background = options.get("background")
    if background is not None:
        if "background_error" in options:
            s, source = options["background_error"], "given"
        elif background == math.floor(background):
            s, source = math.sqrt(background), "square_root_of_b"
        else:
            s, source = 0.0, "zero_not_a_count"
    else:
        s, source = 0.0, "given"
    out = {"background_error_source": source, "background_error_used": s} \
        if background is not None else {}
    plain, _ = fit(Model(1, "none", 0.0), x, y, 0.0, truth)
    check_plain_with_glm(x, y, plain)
    kind = "fixed" if background is not None else (
        "fitted" if options.get("fit_background") else "none")
    components = 2 if options.get("components") == "two" else 1
    out["fallback_background"] = "none"
    out["fallback_two"] = "none"
    model_fig, verdict = fit(Model(components, kind, ratio, background or 0.0), x, y, s, truth)
    while True:
        if kind == "fitted":
            reason = background_verdict(model_fig, verdict)
            if reason != "none":
                out["fallback_background"] = reason
                kind = "none"
                model_fig, verdict = fit(Model(components, kind, ratio), x, y, s, truth)
                continue
        if components == 2:
            reason = two_verdict(model_fig, verdict)
            if reason != "none":
                out["fallback_two"] = reason
                components = 1
                model_fig, verdict = fit(Model(components, kind, ratio, background or 0.0), x, y,
                                         s, truth)
                continue
        break
    out["model.components"] = components
    out["model.background_kind"] = kind
    figures = {}
    for key, value in plain.items():
        figures["plain." + key] = value
    for key, value in model_fig.items():
        figures["model." + key] = value
    richer = components != 1 or kind != "none" or ratio != 0.0
    if richer:
        delta = plain["minus_two_log_likelihood"] - model_fig["minus_two_log_likelihood"]
        dof = model_fig_size(components, kind) - 2
        figures["comparison.delta"] = delta
        figures["comparison.dof"] = dof
        figures["comparison.p_value"] = float(stats.chi2.sf(max(delta, 0.0), dof)) if dof else None
    if background is not None or ratio != 0.0:
        for key, value in line_figures(x, y, ratio, background, s).items():
            figures["line." + key] = value
    warned = [i for i, v in enumerate(y) if 1.0 / (1.0 - v * ratio) - 1.0 > DEAD_TIME_WARNING_ABOVE]
    out["large_corrections"] = ",".join(str(i) for i in warned) if warned else "none"
    return out, figures


def model_fig_size(components, kind):
    return 2 * components + (1 if kind == "fitted" else 0)


# ---- the file ----------------------------------------------------------------


def number(value):
    if value is None:
        return UNDEFINED
    if isinstance(value, str):
        return value
    return repr(float(value))


# The likelihood-ratio test's Delta is a difference of two -2 ln L of
# hundreds: where it is near 0 (a background the counts barely see) it keeps
# their absolute rounding (1e-9 of them), and so does its p.
DIFFERENCE_FIGURES = {"comparison.delta", "comparison.p_value"}
DIFFERENCE_FLOOR = 1e-8

# Figures that are counts or words: the same everywhere.
EXACT_WORDS = {"option", "sample", "truth"}
EXACT_FIGURES = {"background_error_source", "fallback_background", "fallback_two",
                 "model.components", "model.background_kind", "large_corrections",
                 "plain.outcome", "model.outcome", "plain.dof", "model.dof", "comparison.dof",
                 "plain.poor_fit", "model.poor_fit", "line.left_out"}


def make_text():
    out = [
        "# Expected figures of the counting models, made by make_models_reference.py",
        "# from its own generated counts: do not edit.",
        "#   case <name> option <option> <value>     as the command line gives them",
        "#   case <name> sample <time> <count>",
        "#   case <name> truth <parameter> <value>   what the counts were made from",
        "#   case <name> <figure> <value>            scipy.optimize, statsmodels",
        "# A value is a number (17 digits), undefined or a word.",
    ]
    for name, times, counts, options, truth in cases():
        for key, value in options.items():
            text = value if isinstance(value, str) else repr(float(value))
            out.append(f"case {name} option {key} {text}")
        for t, y in zip(times, counts):
            out.append(f"case {name} sample {float(t)!r} {float(y)!r}")
        for key, value in truth.items():
            out.append(f"case {name} truth {key} {float(value)!r}")
        words, figures = analyse(times, counts, options, truth)
        for key, value in words.items():
            out.append(f"case {name} {key} {number(value)}")
        for key, value in figures.items():
            out.append(f"case {name} {key} {number(value)}")
    return "\n".join(out) + "\n"


def agrees(expected, actual):
    ew, aw = expected.split(), actual.split()
    if ew == aw:
        return True
    if len(ew) != 4 or len(aw) != 4 or ew[:3] != aw[:3]:
        return False
    if ew[2] in EXACT_WORDS or ew[2] in EXACT_FIGURES:
        return False
    try:
        x, y = float(ew[3]), float(aw[3])
    except ValueError:
        return False
    floor = DIFFERENCE_FLOOR if ew[2] in DIFFERENCE_FIGURES else ZERO_FLOOR
    return math.isfinite(x) and math.isfinite(y) and \
        abs(x - y) <= max(LIBRARY_TOLERANCE * abs(x), floor)


def disagreements(expected, actual):
    if len(expected) != len(actual):
        return list(difflib.unified_diff(expected, actual, "committed", "made now",
                                         lineterm="", n=0))
    found = []
    for e, a in zip(expected, actual):
        if not agrees(e, a):
            found += [f"-{e}", f"+{a}"]
    return found


if __name__ == "__main__":
    sys.exit(reference_file.main(make_text, disagreements, DEFAULT_FILE))
