#include "fit/numerics/straight_line.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace decayfit {

StraightLine fitStraightLine(std::span<const double> x, std::span<const double> y)
{
    if (x.size() != y.size())
        throw std::invalid_argument("fitStraightLine: x and y differ in length");

    StraightLine line;
    line.n = x.size();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (line.n == 0) {
        line.meanX = line.meanY = line.slope = line.intercept = nan;
        return line;
    }

    double sumX = 0.0;
    double sumY = 0.0;
    for (std::size_t i = 0; i < line.n; ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    const double count = static_cast<double>(line.n);
    const double meanX = sumX / count;
    const double meanY = sumY / count;

    double sumDx = 0.0;
    double sumDy = 0.0;
    double sumDxDx = 0.0;
    double sumDxDy = 0.0;
    double sumDyDy = 0.0;
    for (std::size_t i = 0; i < line.n; ++i) {
        const double dx = x[i] - meanX;
        const double dy = y[i] - meanY;
        sumDx += dx;
        sumDy += dy;
        sumDxDx += dx * dx;
        sumDxDy += dx * dy;
        sumDyDy += dy * dy;
    }
    // The deviations sum to the rounding error of the mean times n; the
    // corrections take it out of the sums and the means.
    line.meanX = meanX + sumDx / count;
    line.meanY = meanY + sumDy / count;
    line.sxx = sumDxDx - sumDx * sumDx / count;
    line.sxy = sumDxDy - sumDx * sumDy / count;
    line.syy = sumDyDy - sumDy * sumDy / count;
    // A rounded mean of equal values may differ from them; the sums must
    // still be exactly 0, or a slope would come out of rounding noise. Each
    // test stops at the first value that differs.
    const bool oneX = std::all_of(x.begin(), x.end(), [&](double v) { return v == x[0]; });
    const bool oneY = std::all_of(y.begin(), y.end(), [&](double v) { return v == y[0]; });
    if (oneX) {
        line.meanX = x[0];
        line.sxx = line.sxy = 0.0;
    }
    if (oneY) {
        line.meanY = y[0];
        line.syy = line.sxy = 0.0;
    }

    if (line.sxx == 0.0) {
        line.slope = line.intercept = nan;
        return line;
    }
    line.slope = line.sxy / line.sxx;
    line.intercept = line.meanY - line.slope * line.meanX;
    return line;
}

}  // namespace decayfit
