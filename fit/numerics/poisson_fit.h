// The Poisson maximum-likelihood fit of the decay law to counts, in double
// precision: ln mu = a + b * x, by Newton's method from the line's estimate.
#pragma once

#include <span>

#include "fit/numerics/decay_statistics.h"
#include "fit/numerics/straight_line.h"

namespace decayfit {

// Fits the counts y at the times, starting from `line` (the least-squares
// line on ln y of the same samples), and sets the outcome, the steps taken and
// the fit of `s`. `oneIntensity`: every count is the same. `mu` and `trial`,
// as long as the samples, are working space.
void fitPoisson(DecayStatistics& s, std::span<const double> times, std::span<const double> y,
                const StraightLine& line, bool oneIntensity, std::span<double> mu,
                std::span<double> trial);

}  // namespace decayfit
