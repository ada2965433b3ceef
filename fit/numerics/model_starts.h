// Where the Poisson fitter starts for each counting model: a line on ln y
// of the counts corrected as the model says, or for two components the
// classic peeling; and the plain decay's fit from its start, the one fit
// that the statistics and the counting models share.
#pragma once

#include <span>

#include "fit/numerics/estimates.h"
#include "fit/numerics/poisson_fit.h"
#include "fit/numerics/straight_line.h"

namespace decayfit {

// Where Newton's method starts for `shape`: for one component, the line on
// ln(y' - B) of the counts corrected for dead time less B (the fixed one, or
// a quarter of the lowest count for a fitted one); for two, a line through
// the later half of the samples and one through what remains of the first
// third once that is taken away. The plain decay starts from the line on
// ln y of the positive counts, whatever its sign (growth is a law too), and
// at the optimum itself when every count is the same. `lineOnLnY`, where
// given, is that line already made (fitStraightLine of the times and ln y of
// every count, all of them positive).
ModelStart startFor(const CountSeries& series, const ModelShape& shape, double fixedBackground,
                    const StraightLine* lineOnLnY = nullptr);

// The plain decay (ModelShape's default) fitted to the counts from its start.
ModelFit fitPlainDecay(const CountSeries& series, const StraightLine* lineOnLnY = nullptr);

}  // namespace decayfit
