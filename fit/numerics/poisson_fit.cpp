#include "fit/numerics/poisson_fit.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>
#include <cstddef>

#include "fit/numerics/decay_estimate.h"

namespace decayfit {

namespace {

// The fit stops after the Newton step that moves ln mu of no sample by more
// than this, and gives up after maxIterations steps.
constexpr double tolerance = 1e-10;
constexpr int maxIterations = 100;

// e^z - 1 from the Taylor series of e^z to z^Degree. Newton's last steps
// change ln mu so little that a few terms are exact to the last bit; a call
// of exp for every sample at every step doubles the time of statistics_bench.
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
MuSums muPass(const double* times, const double* y, std::size_t n, double meanX, double origin,
              bool chi2, const double* in, double* out, Next next)
{
    MuSums sums;
    for (std::size_t i = 0; i < n; ++i) {
        const double d = times[i] - meanX;
        const double m = next(d, in[i]);
        out[i] = m;
        const double u = d - origin;
        const double r = y[i] - m;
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

}  // namespace

void fitPoisson(DecayStatistics& s, std::span<const double> times, std::span<const double> y,
                const StraightLine& line, bool oneIntensity, std::span<double> mu,
                std::span<double> trial)
{
    const std::size_t n = y.size();
    const double meanX = line.meanX;
    double c = line.meanY;
    double b = line.slope;
    const auto [timeMin, timeMax] = std::minmax_element(times.begin(), times.end());
    const double dMin = *timeMin - meanX;
    const double dMax = *timeMax - meanX;
    auto dAt = [&](std::size_t i) { return times[i] - meanX; };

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
        for (int step = 1; step <= maxIterations; ++step) {
            const Newton e = newton(sums, origin);
            const double stepAlpha = e.g0 / e.s0;  // of alpha = c + b * m
            const double stepB = e.g1 / e.s2;
            if (!std::isfinite(stepAlpha) || !std::isfinite(stepB) || !(e.s2 > 0.0))
                break;
            // The largest change of ln mu, at an end of the times.
            const double largest = std::max(std::fabs(stepAlpha + stepB * (dMin - e.m)),
                                            std::fabs(stepAlpha + stepB * (dMax - e.m)));
            s.poissonIterations = step;
            converged = largest <= tolerance;
            // A step that changes no ln mu by more than 1/2 raises the
            // likelihood for certain: along it the information grows by less
            // than e^0.5 < 2. A longer one is tried, and halved until it
            // raises the likelihood or is that short.
            double length = 1.0;
            bool taken = false;
            for (; length * largest > 0.5; length /= 2.0) {
                const double cc = c + length * (stepAlpha - stepB * e.m);
                const double bb = b + length * stepB;
                const MuSums trialSums = exactMu(cc, bb, trial, e.m, converged);
                // The change of the log-likelihood: of y ln mu - mu, summed.
                double gain = 0.0;
                for (std::size_t i = 0; i < n; ++i)
                    gain +=
                        y[i] * (length * (stepAlpha + stepB * (dAt(i) - e.m))) - (trial[i] - mu[i]);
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
    fit.pearsonChi2 = chi2;
    fit.degreesOfFreedom = n - 2;
    if (n > 2) {
        const double dof = static_cast<double>(n - 2);
        fit.pearsonChi2PerDegree = chi2 / dof;
        fit.pValue = boost::math::cdf(
            boost::math::complement(boost::math::chi_squared_distribution<double>(dof), chi2));
        fit.poorFit = *fit.pValue < poorFitBelow;
        const double factor = std::sqrt(*fit.pearsonChi2PerDegree);
        DecayEstimate& scaled = fit.scaled.emplace();
        deriveFigures(scaled, fit.intercept, b, factor * sigmaA, factor * sigmaB);
    }
    s.poissonOutcome = PoissonOutcome::converged;
    s.poisson = fit;
}

}  // namespace decayfit
