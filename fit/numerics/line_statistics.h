// The least-squares line on ln y of a decay fit in double precision: its
// errors from the residuals, R^2, and the half-life's 95 % interval through
// Student's t.
#pragma once

#include <span>

#include "fit/numerics/estimates.h"
#include "fit/numerics/straight_line.h"

namespace decayfit {

// The half-lives T = ln 2 / -b of the slopes in [slopeLow, slopeHigh]
// (see HalfLifeInterval); an end of -inf or +inf is a ray without end.
HalfLifeInterval halfLifeInterval(double slopeLow, double slopeHigh);

// The line's figures from the samples (x, ln y) and their accurate line.
LogLineFit lineStatistics(std::span<const double> x, std::span<const double> lnY,
                          const StraightLine& line);

}  // namespace decayfit
