// The least-squares straight line y = intercept + slope * x, computed
// accurately in double precision: means first, then sums of products of
// the deviations from them, so that times far from 0 do not cancel.
#pragma once

#include <cstddef>
#include <span>

namespace decayfit {

struct StraightLine {
    double slope = 0;
    double intercept = 0;  // the line's value at x = 0
    double meanX = 0;
    double meanY = 0;
    double sxx = 0;  // sum of (x - meanX)^2
    double sxy = 0;  // sum of (x - meanX) * (y - meanY)
    double syy = 0;  // sum of (y - meanY)^2
    std::size_t n = 0;
};

// Needs two points at least; with all x equal (sxx == 0) the slope and the
// intercept are NaN.
StraightLine fitStraightLine(std::span<const double> x, std::span<const double> y);

}  // namespace decayfit
