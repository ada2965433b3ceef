#!/usr/bin/python3
"""The comparison for counting_models_bench.sh: the fit that
`decayfit --fit FILE --model two --fit-background` makes, done as a Python
script would do it with scipy.optimize.

    counting_models_scipy.py --write FILE   # the benchmark's sample file
    counting_models_scipy.py FILE           # fit it, print T1, T2, B

The fit: mu = A1 e^(-l1 x) + A2 e^(-l2 x) + B, the Poisson negative
log-likelihood sum(mu - y ln mu) minimised by L-BFGS-B with its gradient,
over the logarithms of the five parameters (so that they stay positive and
alike in scale), started from the classic peeling; the errors from the
inverse of the Fisher information, as the program gives them; and, as the
program quotes them, each half-life's 95 % profile-likelihood interval: the
lambda where -2 ln L, the other four parameters fitted again, rises by
chi2(0.95, 1), found by scipy.optimize.brentq.
"""

import math
import random
import sys

SAMPLES = 1000
STEP = 0.6  # seconds
TRUTH = (3000.0, 24.6, 400.0, 142.0, 20.0)  # A1, T1, A2, T2, B


def write(path):
    rng = random.Random(20261225)
    a1, t1, a2, t2, b = TRUTH
    lines = [str(SAMPLES)]
    for k in range(SAMPLES):
        x = k * STEP
        mean = a1 * 2 ** (-x / t1) + a2 * 2 ** (-x / t2) + b
        # A Poisson draw as sums of Knuth's draws of at most 30 each.
        count = 0
        while mean > 0:
            part, mean = min(mean, 30.0), mean - min(mean, 30.0)
            limit, product = math.exp(-part), rng.random()
            while product > limit:
                count += 1
                product *= rng.random()
        lines.append(f"{x:.1f},{count}")
    with open(path, "w") as file:
        file.write("\n".join(lines) + "\n")


def read(path):
    with open(path) as file:
        items = file.read().replace(",", " ").split()
    n = int(items[0])
    values = [float(v) for v in items[1:1 + 2 * n]]
    return values[0::2], values[1::2]


def fit(x, y):
    import numpy as np
    from scipy import optimize, stats

    x, y = np.asarray(x), np.asarray(y)
    # Peeling: a line through the tail's logarithms, then one through what
    # is left of the early samples.
    tail = slice(2 * len(x) // 3, None)
    slope2, intercept2 = np.polyfit(x[tail], np.log(np.maximum(y[tail], 1.0)), 1)
    rest = y - np.exp(intercept2 + slope2 * x)
    early = slice(0, len(x) // 5)
    keep = rest[early] > 0
    slope1, intercept1 = np.polyfit(x[early][keep], np.log(rest[early][keep]), 1)
    start = np.array([intercept1, math.log(-slope1), intercept2 - 0.05,
                      math.log(max(-slope2, 1e-6)), math.log(max(0.05 * y[tail].min(), 1.0))])

    def parts(theta):
        a1, l1, a2, l2, b = np.exp(theta)
        e1, e2 = np.exp(-l1 * x), np.exp(-l2 * x)
        mu = a1 * e1 + a2 * e2 + b
        # d mu / d theta, each parameter through its logarithm.
        jacobian = np.stack([a1 * e1, -a1 * l1 * x * e1, a2 * e2, -a2 * l2 * x * e2,
                             np.full_like(x, b)], axis=1)
        return mu, jacobian

    def objective(theta):
        mu, jacobian = parts(theta)
        return float(np.sum(mu - y * np.log(mu))), jacobian.T @ (1.0 - y / mu)

    options = {"ftol": 1e-15, "gtol": 1e-10, "maxiter": 10000}
    result = optimize.minimize(objective, start, jac=True, method="L-BFGS-B", options=options)
    mu, jacobian = parts(result.x)
    covariance = np.linalg.inv(jacobian.T @ (jacobian / mu[:, None]))
    a1, l1, a2, l2, b = np.exp(result.x)
    # theta = ln l, so sigma(T) / T = sigma(theta); likewise B.
    sigma = np.sqrt(np.diag(covariance))
    best = result.fun
    rise = float(stats.chi2.ppf(0.95, 1))

    def excess(j, value):
        """-2 ln L of the profile at theta[j] = value, less the optimum's and the rise."""
        free = [i for i in range(5) if i != j]
        at = result.x + covariance[:, j] / covariance[j, j] * (value - result.x[j])

        def restricted(t):
            theta = at.copy()
            theta[free] = t
            theta[j] = value
            f, g = objective(theta)
            return f, g[free]

        inner = optimize.minimize(restricted, at[free], jac=True, method="L-BFGS-B",
                                  options=options)
        return 2.0 * (inner.fun - best) - rise

    def interval(j):
        """The half-life's ends, from the ends of ln lambda's interval."""
        ends = []
        for side in (1.0, -1.0):
            step = side * math.sqrt(rise) * sigma[j]
            inner, outer = result.x[j], result.x[j] + step
            while excess(j, outer) < 0:
                inner, outer = outer, outer + step
                step *= 2
            ends.append(math.log(2) / math.exp(optimize.brentq(
                lambda v: excess(j, v), min(inner, outer), max(inner, outer), rtol=1e-10)))
        return ends

    half1, half2 = math.log(2) / l1, math.log(2) / l2
    return ((half1, half1 * sigma[1], interval(1)), (half2, half2 * sigma[3], interval(3)),
            (b, b * sigma[4]))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--write":
        write(sys.argv[2])
        return 0
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    (t1, s1, i1), (t2, s2, i2), (b, sb) = fit(*read(sys.argv[1]))
    print(f"T1 = {t1:.4f} ± {s1:.4f} (95 %: {i1[0]:.4f} .. {i1[1]:.4f}), "
          f"T2 = {t2:.3f} ± {s2:.3f} (95 %: {i2[0]:.3f} .. {i2[1]:.3f}), B = {b:.3f} ± {sb:.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
