// The Poisson maximum-likelihood fit of one counting model (fixed shape) by
// Newton's method, and the figures at its optimum; used by analyseCounts.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "fit/numerics/counting_models.h"

namespace decayfit {

// Where Newton's method starts: each component's ln A at the first time
// (the fit's origin) and lambda, and B (fixed, or the start of a fitted one).
struct ModelStart {
    std::vector<double> lnAmplitudes;
    std::vector<double> rates;
    double background = 0.0;
};

// The fit, and what the information says where the search stopped, at the
// optimum or short of it: whether the counts can determine the parameters.
struct LikelihoodFit {
    ModelFit fit;
    // The smallest over the largest eigenvalue of the information scaled to
    // a unit diagonal: near 0 when the parameters cannot be told apart.
    double reciprocalCondition = 0.0;
    // Each component's A / sigma(A) at the first time (where the counts
    // begin, not at an extrapolated x = 0); empty without errors.
    std::vector<double> significance;
    // sigma(B) / |B| of a fitted background.
    std::optional<double> backgroundRelativeError;
};

// Fits `shape` to the counts (whole numbers >= 0) at the times from `start`.
// With a fixed background, `backgroundError` (S) gives each component's
// HalfLifeErrorParts.
LikelihoodFit fitCountingModel(std::span<const double> times, std::span<const double> counts,
                               const ModelShape& shape, const ModelStart& start,
                               double backgroundError);

// Whether a fit with a free background, or with two components, is kept
// (none), or why not. Tried in this order: the information near singular;
// B within its error, or an amplitude below 2 sigma (a decay rate not above
// 0 counts as that too); no convergence; the half-lives close. The first two
// are read where the search stopped, at the optimum or short of it: there
// they name the cause better than the stop itself.
BackgroundFallback backgroundVerdict(const LikelihoodFit& f);
TwoComponentFallback twoComponentVerdict(const LikelihoodFit& f);

}  // namespace decayfit
