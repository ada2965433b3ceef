// The one Poisson maximum-likelihood fitter of the decay law to counts, for
// the plain decay and for every counting model (a background, dead time,
// two components): the likelihood maximised by Newton's method, then the
// figures at the optimum.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "fit/numerics/estimates.h"

namespace decayfit {

// Where Newton's method starts: each component's ln A at the first time
// (the fit's origin) and lambda, and B (fixed, or the start of a fitted one).
struct ModelStart {
    std::vector<double> lnAmplitudes;
    std::vector<double> rates;
    double background = 0.0;
    // The plain decay's start is its optimum, every mean its count (every
    // count the same, a slope of 0): no step is taken, whose rounding noise
    // would only make up a slope.
    bool optimum = false;
    // The component whose lambda stays at its start while the rest is
    // fitted: a point of lambda's profile likelihood.
    std::optional<std::size_t> heldRate;
};

// Below this reciprocal condition of the scaled information the parameters
// cannot be told apart: their errors would keep fewer than four digits, and
// a fit gives none.
inline constexpr double singularBelow = 1e-12;

// The fit, and what the information says where the search stopped, at the
// optimum or short of it: whether the counts can determine the parameters.
struct LikelihoodFit {
    ModelFit fit;
    // The smallest over the largest eigenvalue of the information scaled to
    // a unit diagonal: near 0 when the parameters cannot be told apart.
    double reciprocalCondition = 0.0;
    // Each component's A / sigma(A) at the first time (where the counts
    // begin, not at an extrapolated x = 0); empty without errors (a
    // reciprocal condition below singularBelow).
    std::vector<double> significance;
    // sigma(B) / |B| of a fitted background.
    std::optional<double> backgroundRelativeError;
};

struct TimeRange {
    double first = 0.0;
    double last = 0.0;
};

// Counts (whole numbers >= 0) at their times (finite, two distinct ones at
// least), as the fitter takes them. `lnCounts`, where the caller has them at
// hand, holds ln y of every count (all of them positive then), from which
// the full likelihood's ln y! is made; empty, the fitter takes the logs
// itself.
struct CountSeries {
    std::span<const double> times;
    std::span<const double> counts;
    std::span<const double> lnCounts;
    TimeRange range;  // the first and the last of the times
};

// The series with the range of its times, found in a loop over the values:
// std::minmax_element, which compares through memory, took a tenth of
// statistics_bench for this.
CountSeries countSeries(std::span<const double> times, std::span<const double> counts,
                        std::span<const double> lnCounts = {});

// Fits `shape` to the counts from `start`. With a fixed background,
// `backgroundError` (S) gives each component's HalfLifeErrorParts.
LikelihoodFit fitPoissonModel(const CountSeries& series, const ModelShape& shape,
                              const ModelStart& start, double backgroundError);

}  // namespace decayfit
