// The rules that keep a fit with a free background, or with two components,
// or give it up for a plainer model, and say why.
#pragma once

#include "fit/numerics/counting_models.h"
#include "fit/numerics/poisson_fit.h"

namespace decayfit {

// Whether a fit with a free background, or with two components, is kept
// (none), or why not. Tried in this order: the information near singular
// (read where the search stopped, at the optimum or short of it: there it
// names the cause better than the stop itself); no convergence; and for two
// components a decay rate not above 0, a component whose profile does not
// bound its half-life towards 0, the half-lives close.
BackgroundFallback backgroundVerdict(const LikelihoodFit& f);
TwoComponentFallback twoComponentVerdict(const LikelihoodFit& f);

}  // namespace decayfit
