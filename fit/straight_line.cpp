/*
 * Takes the means in one pass and the sums of deviations in a second, then derives slope and
 * intercept from them.
 */
#include "fit/straight_line.h"

#include <limits>

namespace decayfit {

StraightLine fitStraightLine(std::span<const double> x, std::span<const double> y)
{
    StraightLine line;
    // The length of x alone bounds both loops, so y must be at least as long.
    line.n = x.size();
    if (line.n == 0)
        return line;
    double sumX = 0;
    double sumY = 0;
    for (std::size_t i = 0; i < line.n; ++i) {
        sumX += x[i];
        sumY += y[i];
    }
    const auto count = static_cast<double>(line.n);
    line.meanX = sumX / count;
    line.meanY = sumY / count;
    for (std::size_t i = 0; i < line.n; ++i) {
        const double dx = x[i] - line.meanX;
        const double dy = y[i] - line.meanY;
        line.sxx += dx * dx;
        line.sxy += dx * dy;
        line.syy += dy * dy;
    }
    if (line.sxx == 0) {
        line.slope = line.intercept = std::numeric_limits<double>::quiet_NaN();
        return line;
    }
    line.slope = line.sxy / line.sxx;
    // The line passes through both means: (0, 1) and (2, 5) give slope 4 / 2 = 2 and intercept 3 -
    // 2 * 1 = 1.
    line.intercept = line.meanY - line.slope * line.meanX;
    return line;
}

}  // namespace decayfit
