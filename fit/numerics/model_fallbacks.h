// The rules that keep a fit with a free background, or with two components,
// or give it up for a plainer model, and say why.
#pragma once

#include "fit/numerics/counting_models.h"
#include "fit/numerics/poisson_fit.h"

namespace decayfit {

// Whether a fit with a free background, or with two components, is kept
// (none), or why not. Tried in this order: the information near singular;
// B within its error, or an amplitude below 2 sigma (a decay rate not above
// 0 counts as that too); no convergence; the half-lives close. The first two
// are read where the search stopped, at the optimum or short of it: there
// they name the cause better than the stop itself.
BackgroundFallback backgroundVerdict(const LikelihoodFit& f);
TwoComponentFallback twoComponentVerdict(const LikelihoodFit& f);

}  // namespace decayfit
