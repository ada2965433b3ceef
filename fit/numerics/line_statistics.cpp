#include "fit/numerics/line_statistics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "fit/numerics/decay_estimate.h"
#include "fit/numerics/distributions.h"

namespace decayfit {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// T = ln 2 / -b of a slope end b != 0; +-inf beyond the range of double.
double halfLifeAt(double slope)
{
    return std::numbers::ln2 / -slope;
}

}  // namespace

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

namespace {

// The slope's sandwich error (HC3) from the residuals of the line: where
// the scatter of ln y changes along the decay (rates made of counts), the
// pooled residuals' error misjudges the slope's.
std::optional<double> sandwichSlopeError(std::span<const double> x, std::span<const double> lnY,
                                         const StraightLine& line)
{
    const auto n = static_cast<double>(x.size());
    double meat = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double d = x[i] - line.meanX;
        const double r = (lnY[i] - line.meanY) - line.slope * d;
        const double leverage = 1.0 / n + d * d / line.sxx;
        const double weighted = d * r / (1.0 - leverage);
        meat += weighted * weighted;
    }
    const double error = std::sqrt(meat) / line.sxx;
    if (!std::isfinite(error))
        return std::nullopt;
    return error;
}

}  // namespace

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
        fit.sandwichSlopeError = sandwichSlopeError(x, lnY, line);
        if (fit.sandwichSlopeError) {
            const double t = studentTQuantile(0.975, static_cast<double>(degrees));
            fit.sandwichHalfLife95 =
                halfLifeInterval(b - t * *fit.sandwichSlopeError, b + t * *fit.sandwichSlopeError);
        }
    }
    deriveFigures(fit, line.intercept, b, sigmaA, sigmaB);
    if (fit.sandwichSlopeError && b != 0.0)
        fit.sandwichHalfLifeError =
            std::fabs(std::numbers::ln2 / b) * *fit.sandwichSlopeError / std::fabs(b);
    if (line.syy > 0.0)
        fit.rSquared = std::min(1.0, b * (line.sxy / line.syy));
    return fit;
}

}  // namespace decayfit
