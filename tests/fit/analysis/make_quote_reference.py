#!/usr/bin/python3
"""Make the expected quotes of the generated lab files (quote_reference.txt).

For the first files of every scenario of lab_files.py (the same files
lab_files.cpp makes) it decides, independently of the C++ code, which
result a student gets to quote and with what error and interval, by the
program's rules:
- the model the options ask for, fitted by Poisson maximum likelihood with
  scipy.optimize (trust-exact; analytic gradient, the Hessian by central
  differences of it), polished by Newton steps; a fitted background is
  dropped only where the fit does not converge or its information is
  singular, two components become one only where the fit does not converge,
  the information is singular, a component does not decay or the half-lives
  are too close to tell apart (the program also where a component's profile
  does not bound its T, which none of these files meets); else, for counts,
  the plain Poisson fit; else the least-squares line on ln y;
- a fit whose half-life the counts do not bound towards 0 (the likelihood
  goes on rising as a component dies out ever faster: one sample carries
  it) gives no quote;
- sigma(T) from the inverse of the Fisher information, times sqrt(chi2 / nu)
  wherever chi2 / nu exceeds 1 (a scatter larger than Poisson's; poor_fit
  only where p < 0.01); a fixed background adds |dT/dB| S;
- the 95 % interval where -2 ln L of the profile (the others fitted again
  for each lambda, scipy.optimize.brentq for its ends) rises by
  chi2(0.95, 1) times that same factor; a fixed background widens each side
  by 1.96 |dT/dB| S in quadrature;
- for the line Student's t with the slope's sandwich error (HC3: each
  residual weighted by 1 / (1 - h)^2, h its leverage), which holds where the
  scatter of ln y changes along the decay, as that of rates made of counts
  does.

    /usr/bin/python3 make_quote_reference.py           # (re)write the file
    /usr/bin/python3 make_quote_reference.py --check   # exit 1 if it differs
    /usr/bin/python3 make_quote_reference.py --coverage FILES   # print the coverage only

--check compares every line: words exactly, figures to 1e-6 relative (the
interval's ends are roots found to that). Exits 77 (a skipped test) when
numpy or scipy are missing.
"""

import difflib
import math
import sys
import warnings
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))
sys.path.insert(0, str(HERE))

try:
    import numpy as np
    from scipy import optimize, stats
except ImportError as error:
    print(f"skipped: {error}", file=sys.stderr)
    sys.exit(77)

import lab_files  # noqa: E402
import reference_file  # noqa: E402

DEFAULT_FILE = HERE / "quote_reference.txt"
FILES_PER_SCENARIO = 12
LN2 = math.log(2.0)
POOR_FIT_BELOW = 0.01
SINGULAR_BELOW = 1e-12
SEPARABLE_RATIO = 1.5
SPREAD = 2.0
PROFILE_RISE = float(stats.chi2.ppf(0.95, 1))
WALD95 = float(stats.norm.ppf(0.975))
TOLERANCE = 1e-6
# The profile's end towards T = 0 is looked for up to lambda this many
# times its estimate.
UNBOUNDED_BEYOND = 1e6


# ---- the model ---------------------------------------------------------------


class Model:
    """theta: per component ln A at the first time and lambda, then B when fitted."""

    def __init__(self, components, background, ratio, fixed=0.0):
        self.components = components
        self.background = background  # none, fixed, fitted
        self.ratio = ratio
        self.fixed = fixed

    def size(self):
        return 2 * self.components + (1 if self.background == "fitted" else 0)

    def mean_and_jacobian(self, theta, u):
        mu = np.full(len(u), theta[-1] if self.background == "fitted" else self.fixed)
        jac = np.zeros((len(u), self.size()))
        for k in range(self.components):
            t = np.exp(theta[2 * k] - theta[2 * k + 1] * u)
            mu = mu + t
            jac[:, 2 * k] = t
            jac[:, 2 * k + 1] = -u * t
        if self.background == "fitted":
            jac[:, -1] = 1.0
        den = 1.0 + self.ratio * mu
        return mu / den, jac / (den * den)[:, None], mu


def log_likelihood(model, theta, u, y):
    m, _, mu = model.mean_and_jacobian(theta, u)
    if not np.all(np.isfinite(mu)) or not np.all(mu > 0):
        return -math.inf
    return float(np.sum(np.where(y > 0, y * np.log(m), 0.0) - m))


def gradient(model, theta, u, y):
    m, jac, _ = model.mean_and_jacobian(theta, u)
    return jac.T @ (y / m - 1.0)


def hessian(model, theta, u, y):
    n = len(theta)
    out = np.zeros((n, n))
    for j in range(n):
        h = 1e-6 * max(1.0, abs(theta[j]))
        up, down = np.array(theta, dtype=float), np.array(theta, dtype=float)
        up[j] += h
        down[j] -= h
        out[:, j] = (gradient(model, up, u, y) - gradient(model, down, u, y)) / (2 * h)
    return (out + out.T) / 2


def information(model, theta, u):
    m, jac, _ = model.mean_and_jacobian(theta, u)
    return jac.T @ (jac / m[:, None])


def maximise(model, u, y, start, held=None):
    """The maximum over theta, with theta[held] kept at its start; None where
    none is found."""
    free = [j for j in range(model.size()) if j != held]
    base = np.array(start, dtype=float)

    def full(t):
        out = base.copy()
        out[free] = t
        return out

    def f(t):
        value = -log_likelihood(model, full(t), u, y)
        return value if math.isfinite(value) else 1e300

    def g(t):
        return -gradient(model, full(t), u, y)[free]

    def h(t):
        return -hessian(model, full(t), u, y)[np.ix_(free, free)]

    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        result = optimize.minimize(f, base[free], jac=g, hess=h, method="trust-exact",
                                   options={"gtol": 1e-10, "maxiter": 3000})
    t = np.array(result.x, dtype=float)
    for _ in range(30):
        try:
            step = np.linalg.solve(h(t), g(t))
        except np.linalg.LinAlgError:
            break
        if not np.all(np.isfinite(step)) or f(t - step) > f(t) + 1e-9 * abs(f(t)):
            break
        t = t - step
        if np.max(np.abs(step)) <= 1e-13 * max(1.0, np.max(np.abs(t))):
            break
    theta = full(t)
    if not math.isfinite(log_likelihood(model, theta, u, y)):
        return None
    scale = np.abs(model.mean_and_jacobian(theta, u)[1]).sum(axis=0)[free] * (
        1.0 + y.max() / model.mean_and_jacobian(theta, u)[0].min())
    if not np.all(np.abs(gradient(model, theta, u, y)[free]) <= 1e-8 * scale):
        return None
    return theta


def ordered(model, theta):
    if model.components == 2 and theta[3] > theta[1]:
        theta = theta.copy()
        theta[[0, 1, 2, 3]] = theta[[2, 3, 0, 1]]
    return theta


# ---- the figures at an optimum -----------------------------------------------


def reciprocal_condition(info):
    d = np.sqrt(np.diag(info))
    if not np.all(d > 0):
        return 0.0
    values = np.linalg.eigvalsh(info / np.outer(d, d))
    return values[0] / values[-1] if values[0] > 0 else 0.0


def goodness(model, theta, u, y):
    m = model.mean_and_jacobian(theta, u)[0]
    chi2 = float(np.sum((y - m) ** 2 / m))
    dof = len(y) - model.size()
    p = float(stats.chi2.sf(chi2, dof)) if dof > 0 else None
    return chi2, dof, p


def profile_end(model, u, y, theta, k, best, rise, towards_zero):
    """lambda_k where -2 ln L of the profile has risen by `rise`, on the side of
    larger lambda (towards_zero: T falls) or smaller; None where the likelihood
    never rises so far on that side (unbounded)."""
    j = 2 * k + 1
    lam = theta[j]
    cov = np.linalg.inv(information(model, theta, u))
    sigma = math.sqrt(cov[j, j])

    def excess(v):
        start = theta + cov[:, j] / cov[j, j] * (v - lam)
        start[j] = v
        found = maximise(model, u, y, start, held=j)
        if found is None:
            found = maximise(model, u, y, np.where(np.arange(len(theta)) == j, v, theta), held=j)
        if found is None:
            return math.inf
        return 2.0 * (best - log_likelihood(model, found, u, y)) - rise

    step = math.sqrt(rise) * sigma
    inner = lam
    while True:
        outer = inner + step if towards_zero else inner - step
        if towards_zero and outer > UNBOUNDED_BEYOND * abs(lam):
            return None
        if not towards_zero and outer <= 0.0:
            # T = ln 2 / lambda runs to infinity as lambda comes to 0.
            return None if excess(1e-300) < 0 else optimize.brentq(
                excess, 1e-300, inner, xtol=1e-14, rtol=1e-12)
        if excess(outer) > 0:
            return optimize.brentq(excess, min(inner, outer), max(inner, outer), xtol=1e-300,
                                   rtol=1e-12)
        inner = outer
        step *= 2.0


def background_slopes(model, u, y, theta):
    """dT_k/dB of a fixed background, by Richardson-extrapolated differences."""
    h = 1e-4 * max(1.0, model.fixed)

    def half_lives(b):
        t = maximise(Model(model.components, "fixed", model.ratio, b), u, y, theta)
        t = ordered(model, t)
        return np.array([LN2 / t[2 * c + 1] for c in range(model.components)])

    d1 = (half_lives(model.fixed + h) - half_lives(model.fixed - h)) / (2 * h)
    d2 = (half_lives(model.fixed + h / 2) - half_lives(model.fixed - h / 2)) / h
    return (4 * d2 - d1) / 3


def model_fit(model, u, y, start):
    theta = maximise(model, u, y, start)
    if theta is None:
        return None
    theta = ordered(model, theta)
    info = information(model, theta, u)
    fit = {"theta": theta, "rcond": reciprocal_condition(info),
           "log_likelihood": log_likelihood(model, theta, u, y)}
    if fit["rcond"] >= SINGULAR_BELOW:
        fit["cov"] = np.linalg.inv(info)
    return fit


# ---- the decisions -------------------------------------------------------------


def start_for(model, u, y, truth, options):
    corrected = y / (1.0 - y * model.ratio)
    start = []
    amplitudes = truth["amplitudes"]
    for k in range(model.components):
        if model.components == len(amplitudes):
            a, h = amplitudes[k], truth["half_lives"][k]
        else:
            a, h = float(max(corrected[0], 1.0)), truth["half_lives"][-1]
        start += [math.log(a * 1.1), LN2 / (h * 0.9)]
    if model.background == "fitted":
        start.append(max(0.5 * float(np.mean(corrected[-5:])), 1.0))
    return np.array(start)


def two_verdict(fit):
    if fit is None:
        return "not_converged"
    if "cov" not in fit:
        return "singular_information"
    theta, cov = fit["theta"], fit["cov"]
    if not (theta[1] > 0 and theta[3] > 0):
        return "not_decaying"
    fast, slow = LN2 / theta[1], LN2 / theta[3]
    e_fast = fast * math.sqrt(cov[1, 1]) / theta[1]
    e_slow = slow * math.sqrt(cov[3, 3]) / theta[3]
    if slow / fast < SEPARABLE_RATIO and fast + SPREAD * e_fast >= slow - SPREAD * e_slow:
        return "half_lives_close"
    return "none"


def background_verdict(fit):
    if fit is None:
        return "not_converged"
    if "cov" not in fit:
        return "singular_information"
    return "none"


def chosen_model(u, y, options, truth):
    """The model fitted, its fit and the fallbacks' causes."""
    ratio = options["dead_time"] / options["interval"] if "dead_time" in options else 0.0
    background = options.get("background")
    kind = "fixed" if background is not None else (
        "fitted" if options.get("fit_background") else "none")
    components = 2 if options.get("components") == "two" else 1
    causes = {"background": "none", "two": "none"}
    while True:
        model = Model(components, kind, ratio, background or 0.0)
        fit = model_fit(model, u, y, start_for(model, u, y, truth, options))
        if kind == "fitted" and background_verdict(fit) != "none":
            causes["background"] = background_verdict(fit)
            kind = "none"
            continue
        if components == 2 and two_verdict(fit) != "none":
            causes["two"] = two_verdict(fit)
            components = 1
            continue
        return model, fit, causes


def model_quote(model, fit, u, y, s):
    """The quote of a fitted model: each half-life's value, error, interval
    ends; None where there is none to give."""
    if fit is None or "cov" not in fit:
        return None
    theta, cov = fit["theta"], fit["cov"]
    chi2, dof, p = goodness(model, theta, u, y)
    poor = p is not None and p < POOR_FIT_BELOW
    factor = max(1.0, chi2 / dof) if dof > 0 else 1.0
    slopes = background_slopes(model, u, y, theta) if model.background == "fixed" else None
    out = []
    for k in range(model.components):
        j = 2 * k + 1
        lam = theta[j]
        if not lam > 0:
            return None
        t = LN2 / lam
        error = t * math.sqrt(cov[j, j] * factor) / lam
        rise = PROFILE_RISE * factor
        high_lambda = profile_end(model, u, y, theta, k, fit["log_likelihood"], rise, True)
        if high_lambda is None:
            return None  # the counts do not bound T towards 0
        low_lambda = profile_end(model, u, y, theta, k, fit["log_likelihood"], rise, False)
        low = LN2 / high_lambda
        high = LN2 / low_lambda if low_lambda is not None else None
        if slopes is not None:
            part = abs(slopes[k]) * s
            error = math.hypot(error, part)
            low = t - math.hypot(t - low, WALD95 * part)
            high = t + math.hypot(high - t, WALD95 * part) if high is not None else None
        out.append((t, error, low, high))
    return sorted(out), poor


def line_quote(x, y):
    n = len(x)
    design = np.column_stack([np.ones(n), x - x.mean()])
    ln_y = np.log(y)
    coef, *_ = np.linalg.lstsq(design, ln_y, rcond=None)
    b = coef[1]
    bread = np.linalg.inv(design.T @ design)
    residuals = ln_y - design @ coef
    leverage = np.einsum("ij,jk,ik->i", design, bread, design)
    meat = design.T @ (design * (residuals / (1.0 - leverage))[:, None] ** 2)
    sb = math.sqrt((bread @ meat @ bread)[1, 1])
    q = float(stats.t.ppf(0.975, n - 2))
    t = LN2 / -b
    return [(t, abs(t) * sb / abs(b), LN2 / -(b - q * sb), LN2 / -(b + q * sb))], False


def quote_of(scenario, index):
    times, texts, options = lab_files.lab_file(scenario, index)
    x = np.array(times)
    y = np.array([float(v) for v in texts])
    whole = all("." not in v for v in texts)
    truth = {"amplitudes": [a for a, _ in sorted(scenario.components, key=lambda c: c[1])],
             "half_lives": lab_files.true_half_lives(scenario)}
    u = x - x.min()
    asked = any(k in options for k in ("background", "fit_background", "dead_time", "components"))
    if asked:
        background = options.get("background")
        if background is not None:
            s = options.get("background_error",
                            math.sqrt(background) if background == math.floor(background) else 0.0)
        else:
            s = 0.0
        model, fit, causes = chosen_model(u, y, options, truth)
        quoted = model_quote(model, fit, u, y, s)
        source = "model"
    elif whole:
        model = Model(1, "none", 0.0)
        fit = model_fit(model, u, y, start_for(model, u, y, truth, options))
        quoted = model_quote(model, fit, u, y, 0.0)
        causes = {"background": "none", "two": "none"}
        source = "poisson"
    else:
        quoted = line_quote(x, y)
        causes = {"background": "none", "two": "none"}
        source = "line"
    return source, causes, quoted


# ---- the file and the coverage ---------------------------------------------------


def number(value):
    return "undefined" if value is None else repr(float(value))


def make_text(files=FILES_PER_SCENARIO):
    out = [
        "# Expected quotes of the generated lab files (lab_files.py), made by",
        "# make_quote_reference.py with scipy: do not edit.",
        "#   <scenario> <file> source <line|poisson|model> <background cause> <two cause>",
        "#   <scenario> <file> poor_fit <0|1>",
        "#   <scenario> <file> T<k> <T> <sigma> <low95> <high95>",
        "#   <scenario> <file> no_quote",
    ]
    for scenario in lab_files.SCENARIOS:
        for index in range(files):
            source, causes, quoted = quote_of(scenario, index)
            head = f"{scenario.name} {index}"
            out.append(f"{head} source {source} {causes['background']} {causes['two']}")
            if quoted is None:
                out.append(f"{head} no_quote")
                continue
            half_lives, poor = quoted
            out.append(f"{head} poor_fit {int(poor)}")
            for k, (t, error, low, high) in enumerate(half_lives):
                out.append(f"{head} T{k + 1} {number(t)} {number(error)} {number(low)} "
                           f"{number(high)}")
    return "\n".join(out) + "\n"


def coverage(files):
    for scenario in lab_files.SCENARIOS:
        truth = lab_files.true_half_lives(scenario)
        sigma = [0] * len(truth)
        interval = [0] * len(truth)
        for index in range(files):
            _, _, quoted = quote_of(scenario, index)
            if quoted is None or len(quoted[0]) != len(truth):
                continue
            for k, (t, error, low, high) in enumerate(quoted[0]):
                sigma[k] += abs(t - truth[k]) <= error
                interval[k] += low <= truth[k] and (high is None or truth[k] <= high)
        print(scenario.name, " ".join(f"T{k + 1} {sigma[k] / files:.3f} {interval[k] / files:.3f}"
                                      for k in range(len(truth))), flush=True)


def agrees(expected, actual):
    ew, aw = expected.split(), actual.split()
    if ew == aw:
        return True
    if len(ew) != len(aw) or ew[:3] != aw[:3] or not ew[2].startswith("T"):
        return False
    for e, a in zip(ew[3:], aw[3:]):
        if e == a:
            continue
        try:
            x, y = float(e), float(a)
        except ValueError:
            return False
        if not abs(x - y) <= TOLERANCE * max(abs(x), abs(y)):
            return False
    return True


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
    if len(sys.argv) == 3 and sys.argv[1] == "--coverage":
        coverage(int(sys.argv[2]))
        sys.exit(0)
    sys.exit(reference_file.main(make_text, disagreements, DEFAULT_FILE))
