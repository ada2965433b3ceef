#include "fit/numerics/line_statistics.h"

#include <algorithm>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "fit/numerics/decay_estimate.h"

namespace decayfit {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// T = ln 2 / -b of a slope end b != 0; +-inf beyond the range of double.
double halfLifeAt(double slope)
{
    return std::numbers::ln2 / -slope;
}

HalfLifeInterval halfLifeInterval(double slopeLow, double slopeHigh)
{
    HalfLifeInterval interval;
    if (!(slopeLow <= slopeHigh) || (slopeLow == 0.0 && slopeHigh == 0.0))
        return interval;  // NaN ends, or 0 alone: no finite T
    if (slopeLow <= 0.0 && slopeHigh >= 0.0) {
        // ln 2 / -b runs to +inf as b rises to 0 and comes back from -inf.
        interval.kind = HalfLifeInterval::Kind::twoRays;
        interval.low = slopeHigh > 0.0 ? halfLifeAt(slopeHigh) : -infinity;
        interval.high = slopeLow < 0.0 ? halfLifeAt(slopeLow) : infinity;
    } else {
        interval.kind = HalfLifeInterval::Kind::bounded;
        interval.low = halfLifeAt(slopeLow);
        interval.high = halfLifeAt(slopeHigh);
    }
    return interval;
}

}  // namespace

double studentTQuantile(double p, double dof)
{
    // Boost would take an infinite dof as the normal distribution; the
    // statistics never need that, and a caller passing one has made a mistake.
    if (!(p > 0.0 && p < 1.0) || !(dof > 0.0) || !std::isfinite(dof))
        throw std::domain_error("studentTQuantile: needs 0 < p < 1 and dof > 0");
    namespace policies = boost::math::policies;
    using BeyondDouble = policies::policy<policies::overflow_error<policies::ignore_error>>;
    const double q = p < 0.5 ? p : 1.0 - p;  // exact for p >= 1/2
    if (q < 0.25)
        return boost::math::quantile(
            boost::math::students_t_distribution<double, BeyondDouble>(dof), p);
    // Near the median Boost's quantile inverts I_x(nu/2, 1/2) at x near 1 and
    // loses digits (1.8e-7 relative at nu = 4, p = 0.5000001). There the
    // central probability P(|T| < t) = 1 - 2q = I_y(1/2, nu/2), y = t^2 / (nu + t^2),
    // is inverted instead; Boost gives y and 1 - y, each to its last digits.
    double rest = 0.0;  // 1 - y
    const double y = boost::math::ibeta_inv(0.5, dof / 2.0, 1.0 - 2.0 * q, &rest, BeyondDouble());
    const double t = std::sqrt(dof * (y / rest));
    return p < 0.5 ? -t : t;
}

LogLineFit lineStatistics(std::span<const double> x, std::span<const double> lnY,
                          const StraightLine& line)
{
    LogLineFit fit;
    const std::size_t n = x.size();
    const double b = line.slope;
    std::optional<double> sigmaA;
    std::optional<double> sigmaB;
    if (n > 2) {
        const std::size_t degrees = n - 2;
        double rss = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double r = (lnY[i] - line.meanY) - b * (x[i] - line.meanX);
            rss += r * r;
        }
        const double variance = rss / static_cast<double>(degrees);
        sigmaB = std::sqrt(variance / line.sxx);
        sigmaA = std::sqrt(variance
                           * (1.0 / static_cast<double>(n) + line.meanX * line.meanX / line.sxx));
        const double spread = studentTQuantile(0.975, static_cast<double>(degrees)) * *sigmaB;
        fit.halfLife95 = halfLifeInterval(b - spread, b + spread);
    }
    deriveFigures(fit, line.intercept, b, sigmaA, sigmaB);
    if (line.syy > 0.0)
        fit.rSquared = std::min(1.0, b * (line.sxy / line.syy));
    return fit;
}

}  // namespace decayfit
