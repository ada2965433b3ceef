#include "fit/decay_statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "fit/decay_model.h"
#include "fit/straight_line.h"

namespace decayfit {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

std::optional<double> finiteOnly(double value)
{
    if (std::isfinite(value))
        return value;
    return std::nullopt;
}

// The figures that follow from a, b and their errors, each present only
// where it is defined and representable.
void deriveFigures(DecayEstimate& e, double a, double b, std::optional<double> sigmaA,
                   std::optional<double> sigmaB)
{
    e.slope = b;
    e.intercept = a;
    e.slopeError = sigmaB;
    e.interceptError = sigmaA;
    const double i0 = std::exp(a);
    if (std::isfinite(i0) && i0 > 0.0) {
        e.initialIntensity = i0;
        if (sigmaA)
            e.initialIntensityError = finiteOnly(i0 * *sigmaA);
    }
    if (b != 0.0) {
        e.halfLife = finiteOnly(decayConstant / b);
        if (e.halfLife && sigmaB)
            e.halfLifeError = finiteOnly(std::fabs(*e.halfLife) * (*sigmaB / std::fabs(b)));
    }
}

HalfLifeInterval halfLifeInterval(double slopeLow, double slopeHigh)
{
    HalfLifeInterval interval;
    interval.throughInfinity = slopeLow <= 0.0 && slopeHigh >= 0.0;
    if (interval.throughInfinity) {
        // -0.693 / b runs to +inf as b rises to 0 and comes back from -inf.
        interval.low = slopeLow < 0.0 ? decayConstant / slopeLow : infinity;
        interval.high = slopeHigh > 0.0 ? decayConstant / slopeHigh : -infinity;
    } else {
        interval.low = decayConstant / slopeLow;
        interval.high = decayConstant / slopeHigh;
    }
    return interval;
}

// ---- Student's t ---------------------------------------------------------
// Written here because the standard library has no incomplete beta function
// and the fit must not depend on more than it.

// The Stirling series of lgamma(z) - ((z - 1/2) ln z - z + ln(2 pi) / 2),
// good to 1e-17 for z >= 20.
double stirlingCorrection(double z)
{
    const double r = 1.0 / z;
    const double r2 = r * r;
    return r
        * (1.0 / 12.0
           - r2 * (1.0 / 360.0 - r2 * (1.0 / 1260.0 - r2 * (1.0 / 1680.0 - r2 * (1.0 / 1188.0)))));
}

// ln B(a, b). For a large lgamma(a) - lgamma(a + b) is taken from the
// Stirling series, where the two large logarithms cancel analytically.
double logBeta(double a, double b)
{
    if (a < b)
        std::swap(a, b);
    if (a < 20.0)
        return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b);
    return std::lgamma(b) - (a - 0.5) * std::log1p(b / a) - b * std::log(a + b) + b
        + stirlingCorrection(a) - stirlingCorrection(a + b);
}

// The continued fraction of I_x(a, b) (modified Lentz), converging fast for
// x < (a + 1) / (a + b + 2).
double betaContinuedFraction(double a, double b, double x)
{
    constexpr double tiny = 1e-300;
    constexpr double eps = std::numeric_limits<double>::epsilon();
    constexpr int maxTerms = 1000000;
    auto guard = [](double v) { return std::fabs(v) < tiny ? tiny : v; };
    double c = 1.0;
    double d = 1.0 / guard(1.0 - (a + b) * x / (a + 1.0));
    double h = d;
    for (int m = 1; m <= maxTerms; ++m) {
        const double m2 = 2.0 * m;
        double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 / guard(1.0 + aa * d);
        c = guard(1.0 + aa / c);
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 / guard(1.0 + aa * d);
        c = guard(1.0 + aa / c);
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1.0) <= eps)
            return h;
    }
    throw std::runtime_error("incomplete beta: continued fraction did not converge");
}

struct TProbabilities {
    double tail;     // P(T > t)
    double central;  // P(|T| < t)
    double density;  // the density at t
};

// For t > 0: P(T > t) = I_x(nu/2, 1/2) / 2 and P(|T| < t) = I_y(1/2, nu/2)
// with x = nu / (nu + t^2) and y = 1 - x = t^2 / (nu + t^2); whichever of the
// two the continued fraction gives directly is accurate to its last digits.
TProbabilities tProbabilities(double t, double dof)
{
    const double a = dof / 2.0;
    const double b = 0.5;
    // w = t^2 / nu; x = 1 / (1 + w), y = w / (1 + w), each taken from w so
    // that neither is the rounded difference of the other from 1.
    const double w = t * (t / dof);
    double x = 0.0;
    double y = 1.0;
    double logX = 0.0;
    double logY = 0.0;
    if (std::isfinite(w)) {
        x = 1.0 / (1.0 + w);
        y = w / (1.0 + w);
        logX = -std::log1p(w);
        logY = w > 1.0 ? -std::log1p(1.0 / w) : std::log(w) - std::log1p(w);
    } else {
        logX = std::log(dof) - 2.0 * std::log(t);
        x = std::exp(logX);
    }
    const double lnB = logBeta(a, b);
    const double front = std::exp(a * logX + b * logY - lnB);
    TProbabilities p;
    // The fraction in x loses about nu/2 units of the last place when x is
    // near 1, for the digits of y are gone from x; the fraction in y still
    // converges fast while a * y is small, so it is taken there.
    const bool byY = y < (b + 1.0) / (a + b + 2.0) || (a >= 50.0 && a * y <= 4.0);
    if (!byY) {
        const double ix = front * betaContinuedFraction(a, b, x) / a;
        p.tail = ix / 2.0;
        p.central = 1.0 - ix;
    } else {
        const double j = front * betaContinuedFraction(b, a, y) / b;
        p.central = j;
        p.tail = (1.0 - j) / 2.0;
    }
    p.density = std::exp(-lnB - 0.5 * std::log(dof) + (a + 0.5) * logX);
    return p;
}

// e^z - 1 from the Taylor series of e^z to z^Degree. Newton's last steps
// change ln mu so little that a few terms are exact to the last bit, at a
// fraction of the cost of a call of exp.
template <int Degree>
double expm1Taylor(double z)
{
    static_assert(Degree == 1 || Degree == 2 || Degree == 4);
    if constexpr (Degree == 1)
        return z;
    else if constexpr (Degree == 2)
        return z * (1.0 + 0.5 * z);
    else
        return z * (1.0 + z * (0.5 + z * (1.0 / 6.0 + z * (1.0 / 24.0))));
}

// The largest change of ln mu that expm1Taylor<Degree> takes exactly: its
// remainder, about |z|^(Degree + 1) / (Degree + 1)!, stays below 2^-56.
constexpr double taylorReach1 = 0x1p-28;
constexpr double taylorReach2 = 0x1p-18;
constexpr double taylorReach4 = 0x1p-10;

// The sums of one pass over mu: of mu, mu u, mu u^2, y - mu, (y - mu) u and,
// when asked, (y - mu)^2 / mu, with u = d - origin. The origin is the
// mu-weighted mean of d of the pass before, so that the centred sums lose no
// digits.
struct MuSums {
    double mu = 0.0;
    double muU = 0.0;
    double muUU = 0.0;
    double r = 0.0;
    double rU = 0.0;
    double chi2 = 0.0;
};

// Sets out[i] = next(d, in[i]), d = times[i] - meanX, for every sample and
// sums over the new mu. Plain pointers and values: nothing the loop reads
// can change under its stores.
template <typename Next>
MuSums muPass(const float* times, const float* y, std::size_t n, double meanX, double origin,
              bool chi2, const double* in, double* out, Next next)
{
    MuSums sums;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(times[i]) - meanX;
        const double m = next(d, in[i]);
        out[i] = m;
        const double u = d - origin;
        const double r = static_cast<double>(y[i]) - m;
        sums.mu += m;
        sums.muU += m * u;
        sums.muUU += m * u * u;
        sums.r += r;
        sums.rU += r * u;
        if (chi2)
            sums.chi2 += r * r / m;
    }
    return sums;
}

// The Poisson fit ln mu = c + b * d with d = x - meanX, by Newton's method
// (for the log link the same as iteratively reweighted least squares) from
// the line's estimate (c, b). `mu` is working space.
void fitPoisson(DecayStatistics& s, std::span<const float> times, std::span<const float> y,
                double meanX, std::span<double> mu, double c, double b, bool oneIntensity,
                const PoissonControl& control)
{
    const std::size_t n = y.size();
    const auto [timeMin, timeMax] = std::minmax_element(times.begin(), times.end());
    const double dMin = static_cast<double>(*timeMin) - meanX;
    const double dMax = static_cast<double>(*timeMax) - meanX;
    auto dAt = [&](std::size_t i) { return static_cast<double>(times[i]) - meanX; };

    auto pass = [&](std::span<double> out, double origin, bool chi2, auto next) {
        return muPass(times.data(), y.data(), n, meanX, origin, chi2, mu.data(), out.data(), next);
    };
    // Sets `out` to e^(cc + bb * d).
    auto exactMu = [&](double cc, double bb, std::span<double> out, double origin, bool chi2) {
        return pass(out, origin, chi2,
                    [cc, bb](double d, double) { return std::exp(cc + bb * d); });
    };
    // Multiplies mu by e^z, z = stepAlpha + stepB * (d - m), |z| <= size, with
    // as few Taylor terms as are exact for size.
    auto stepMu = [&](double stepAlpha, double stepB, double m, double size, double origin,
                      bool chi2) {
        const double base = stepAlpha - stepB * m;  // z = base + stepB * d
        if (size <= taylorReach1)
            return pass(mu, origin, chi2, [base, stepB](double d, double old) {
                return old + old * expm1Taylor<1>(base + stepB * d);
            });
        if (size <= taylorReach2)
            return pass(mu, origin, chi2, [base, stepB](double d, double old) {
                return old + old * expm1Taylor<2>(base + stepB * d);
            });
        return pass(mu, origin, chi2, [base, stepB](double d, double old) {
            return old + old * expm1Taylor<4>(base + stepB * d);
        });
    };
    // The score (g0, g1) and the Fisher information in u = d - m, m the
    // mu-weighted mean of d, where the information is diagonal: s0 and s2.
    struct Newton {
        double m;
        double s0;
        double s2;
        double g0;
        double g1;
    };
    auto newton = [](const MuSums& sums, double origin) {
        const double shift = sums.muU / sums.mu;
        return Newton{origin + shift, sums.mu, sums.muUU - shift * sums.muU, sums.r,
                      sums.rU - shift * sums.r};
    };

    MuSums sums;
    double origin = 0.0;  // of `sums`
    bool withChi2 = false;
    bool converged = false;
    if (oneIntensity) {
        // The optimum is known exactly: mu = y, b = 0. Iterating would leave
        // a slope of rounding noise, and with it a made-up half-life.
        const double y0 = y[0];
        b = 0.0;
        c = std::log(y0);
        sums = pass(mu, origin, true, [y0](double, double) { return y0; });
        withChi2 = true;
        converged = true;
    } else {
        sums = exactMu(c, b, mu, origin, false);
        std::vector<double> trial;  // only for shortened steps
        for (int step = 1; step <= control.maxIterations; ++step) {
            const Newton e = newton(sums, origin);
            const double stepAlpha = e.g0 / e.s0;  // of alpha = c + b * m
            const double stepB = e.g1 / e.s2;
            if (!std::isfinite(stepAlpha) || !std::isfinite(stepB) || !(e.s2 > 0.0))
                break;
            // The largest change of ln mu, at an end of the times.
            const double largest = std::max(std::fabs(stepAlpha + stepB * (dMin - e.m)),
                                            std::fabs(stepAlpha + stepB * (dMax - e.m)));
            s.poissonIterations = step;
            converged = largest <= control.tolerance;
            // A step that changes no ln mu by more than 1/2 raises the
            // likelihood for certain: along it the information grows by less
            // than e^0.5 < 2. A longer one is tried, and halved until it
            // raises the likelihood or is that short.
            double length = 1.0;
            bool taken = false;
            for (; length * largest > 0.5; length /= 2.0) {
                trial.resize(n);
                const double cc = c + length * (stepAlpha - stepB * e.m);
                const double bb = b + length * stepB;
                const MuSums trialSums = exactMu(cc, bb, trial, e.m, converged);
                // The change of the log-likelihood: of y ln mu - mu, summed.
                double gain = 0.0;
                for (std::size_t i = 0; i < n; ++i)
                    gain +=
                        static_cast<double>(y[i]) * (length * (stepAlpha + stepB * (dAt(i) - e.m)))
                        - (trial[i] - mu[i]);
                if (std::isfinite(trialSums.mu) && gain > 0.0) {
                    std::copy(trial.begin(), trial.end(), mu.begin());
                    c = cc;
                    b = bb;
                    sums = trialSums;
                    origin = e.m;
                    withChi2 = converged;
                    taken = true;
                    break;
                }
            }
            if (!taken) {
                c += length * (stepAlpha - stepB * e.m);
                b += length * stepB;
                const double size = length * largest;
                // A step below 2^-54 in every ln mu leaves every mu as it is,
                // and so the last pass stands.
                if (!(converged && withChi2 && size <= 0x1p-54)) {
                    // chi^2 belongs to the optimum: after a step this small
                    // the next is likely the last.
                    withChi2 = converged || size <= 1e-6;
                    sums = size <= taylorReach4
                        ? stepMu(length * stepAlpha, length * stepB, e.m, size, e.m, withChi2)
                        : exactMu(c, b, mu, e.m, withChi2);
                    origin = e.m;
                }
            }
            if (converged)
                break;
        }
    }

    // The information and chi^2 at the optimum, from the last pass.
    const Newton e = newton(sums, origin);
    const double chi2 = sums.chi2;
    if (!converged || !withChi2 || !(e.s0 > 0.0) || !(e.s2 > 0.0) || !std::isfinite(e.s0)
        || !std::isfinite(e.s2) || !std::isfinite(chi2)) {
        s.poissonOutcome = PoissonOutcome::notConverged;
        return;
    }
    // The intercept a = c - b * meanX. In u, ln mu = alpha + b * u with alpha
    // and b uncorrelated, and a = alpha - b * (meanX + m): meanX + m is the
    // mu-weighted mean time.
    const double shift = meanX + e.m;
    const double sigmaB = std::sqrt(1.0 / e.s2);
    const double sigmaA = std::sqrt(1.0 / e.s0 + shift * shift / e.s2);
    PoissonFit fit;
    deriveFigures(fit, c - b * meanX, b, sigmaA, sigmaB);
    if (n > 2)
        fit.pearsonChi2PerDegree = chi2 / static_cast<double>(n - 2);
    s.poissonOutcome = PoissonOutcome::converged;
    s.poisson = fit;
}

}  // namespace

double studentTQuantile(double p, double dof)
{
    if (!(p > 0.0 && p < 1.0) || !(dof > 0.0) || !std::isfinite(dof))
        throw std::domain_error("studentTQuantile: needs 0 < p < 1 and dof > 0");
    if (p == 0.5)
        return 0.0;
    // Both are exact: 1 - p for p >= 1/2, and 1 - 2q for 1/4 <= q < 1/2.
    const double q = p < 0.5 ? p : 1.0 - p;
    const bool byTail = q < 0.25;
    const double target = byTail ? q : 1.0 - 2.0 * q;

    // Newton's method on G(s) = ln P - ln target in s = ln t, where the tails
    // are nearly straight; G rises with s. A bracket [low, high] of s catches
    // overshoots, which then fall back on bisection. t itself is multiplied
    // by e^step, so that its digits do not depend on the size of s.
    const double logLargest = std::log(std::numeric_limits<double>::max());
    double t = 1.0;
    double s = 0.0;
    double low = -infinity;
    double high = infinity;
    double lastNewtonStep = infinity;
    double reach = 8.0;  // doubles with every step out of an open bracket
    for (int iteration = 0; iteration < 200; ++iteration) {
        const TProbabilities pr = tProbabilities(t, dof);
        double g = 0.0;
        double slope = 0.0;
        if (byTail) {
            g = std::log(target / pr.tail);
            slope = t * pr.density / pr.tail;
        } else {
            g = std::log(pr.central / target);
            slope = 2.0 * t * pr.density / pr.central;
        }
        if (g == 0.0)
            break;
        if (g < 0.0) {
            if (s >= logLargest)
                return p < 0.5 ? -infinity : infinity;  // beyond the range of double
            low = s;
        } else {
            high = s;
        }
        double step = -g / slope;
        const bool newton = std::fabs(step) <= reach && s + step > low && s + step < high;
        if (!newton) {
            if (std::isfinite(low) && std::isfinite(high))
                step = (low + high) / 2.0 - s;
            else
                step = g < 0.0 ? reach : -reach;
            reach *= 2.0;
        }
        if (s + step >= logLargest) {
            step = logLargest - s;
            s = logLargest;
            t = std::numeric_limits<double>::max();
        } else {
            s += step;
            t *= std::exp(step);
        }
        const double size = std::fabs(step);
        // Done when the step is negligible, or when small Newton steps stop
        // shrinking as Newton's do: then they are the rounding noise of P.
        if (size <= 1e-15 || (newton && size <= 1e-10 && size > lastNewtonStep / 4.0))
            break;
        if (newton)
            lastNewtonStep = size;
    }
    return p < 0.5 ? -t : t;
}

DecayStatistics decayStatistics(std::span<const float> times, std::span<const float> intensities,
                                const PoissonControl& control)
{
    const std::size_t n = times.size();
    if (intensities.size() != n)
        throw std::invalid_argument("decayStatistics: times and intensities differ in length");
    if (n < 2)
        throw std::invalid_argument("decayStatistics: needs two samples at least");

    // One block for the times and ln y, reused by the Poisson fit; every
    // element is written before it is read.
    const std::unique_ptr<double[]> work(new double[2 * n]);
    const std::span<double> xs(work.get(), n);
    const std::span<double> lnY(work.get() + n, n);
    bool counts = true;
    for (std::size_t i = 0; i < n; ++i) {
        const float y = intensities[i];
        if (!(y > 0.0F) || !std::isfinite(y))
            throw std::invalid_argument("decayStatistics: an intensity is not finite and positive");
        xs[i] = times[i];
        lnY[i] = std::log(static_cast<double>(y));
        counts &= y == std::trunc(y);
    }
    const bool oneIntensity = std::all_of(intensities.begin(), intensities.end(),
                                          [&](float y) { return y == intensities[0]; });
    const StraightLine line = fitStraightLine(xs, lnY);
    if (!(line.sxx > 0.0))
        throw std::invalid_argument("decayStatistics: needs samples at two distinct times");

    DecayStatistics s;
    s.sampleCount = n;
    const double count = static_cast<double>(n);
    const std::size_t degrees = n - 2;

    // The line on ln y.
    {
        const double b = line.slope;
        std::optional<double> sigmaA;
        std::optional<double> sigmaB;
        if (degrees > 0) {
            double rss = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double r = (lnY[i] - line.meanY) - b * (xs[i] - line.meanX);
                rss += r * r;
            }
            const double variance = rss / static_cast<double>(degrees);
            s.line.residualStandardDeviation = std::sqrt(variance);
            sigmaB = std::sqrt(variance / line.sxx);
            sigmaA = std::sqrt(variance * (1.0 / count + line.meanX * line.meanX / line.sxx));
            const double spread = studentTQuantile(0.975, static_cast<double>(degrees)) * *sigmaB;
            s.line.halfLife95 = halfLifeInterval(b - spread, b + spread);
        }
        deriveFigures(s.line, line.intercept, b, sigmaA, sigmaB);
        if (line.syy > 0.0)
            s.line.rSquared = std::min(1.0, b * (line.sxy / line.syy));
    }

    if (!counts) {
        s.poissonOutcome = PoissonOutcome::notCounts;
        return s;
    }

    // The line done, ln y gives way to mu.
    fitPoisson(s, times, intensities, line.meanX, lnY, line.meanY, line.slope, oneIntensity,
               control);
    return s;
}

}  // namespace decayfit
