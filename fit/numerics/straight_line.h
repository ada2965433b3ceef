// The least-squares straight line y = intercept + slope * x in double
// precision, accurate for any offset of x and y: an independent reference
// for the single-precision fit and the base of the decay statistics.
#pragma once

#include <cstddef>
#include <span>

namespace decayfit {

struct StraightLine {
    double slope = 0.0;      // Sxy / Sxx; NaN when Sxx == 0 (no line)
    double intercept = 0.0;  // at x = 0: meanY - slope * meanX; NaN with the slope
    double meanX = 0.0;
    double meanY = 0.0;
    // The sums of (x - meanX)^2, (x - meanX) * (y - meanY) and (y - meanY)^2;
    // each exactly 0 when every x, or every y, it holds is the same.
    double sxx = 0.0;
    double sxy = 0.0;
    double syy = 0.0;
    std::size_t n = 0;
};

// Fits the line to the pairs (x[i], y[i]). Means first, then sums of the
// products of the deviations from them, each corrected by the sum of the
// deviations (the rounding of the means), so that large offsets never cancel.
//
// The caller guarantees n >= 2 and two distinct x. Otherwise (n < 2 or every
// x the same) Sxx is exactly 0 and the slope and intercept are quiet NaN, so
// that whatever is computed or compared with them fails instead of passing;
// the means and sums are still filled (the means are NaN when n == 0).
// Throws std::invalid_argument when x and y differ in length.
StraightLine fitStraightLine(std::span<const double> x, std::span<const double> y);

}  // namespace decayfit
