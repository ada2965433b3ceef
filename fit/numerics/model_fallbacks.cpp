/*
 * Turns a finished likelihood fit into a reason to drop the richer model, or none. The first
 * matching test decides, so a near-singular fit that also failed to converge is reported as
 * singular.
 */
#include "fit/numerics/model_fallbacks.h"

#include <vector>

namespace decayfit {

BackgroundFallback backgroundVerdict(const LikelihoodFit& f)
{
    if (f.reciprocalCondition < singularBelow || !f.backgroundRelativeError)
        return BackgroundFallback::singularInformation;
    if (f.fit.outcome != ModelOutcome::converged)
        return BackgroundFallback::notConverged;
    return BackgroundFallback::none;
}

TwoComponentFallback twoComponentVerdict(const LikelihoodFit& f)
{
    if (f.reciprocalCondition < singularBelow || f.significance.size() != 2)
        return TwoComponentFallback::singularInformation;
    if (f.fit.outcome != ModelOutcome::converged)
        return TwoComponentFallback::notConverged;
    const std::vector<DecayEstimate>& c = f.fit.estimates.components;
    // Must precede the closeness test, which dereferences both errors.
    if (!c[0].halfLifeError || !c[1].halfLifeError)
        return TwoComponentFallback::singularInformation;
    if (!(c[0].decayRate > 0.0) || !(c[1].decayRate > 0.0))
        return TwoComponentFallback::notDecaying;
    // A profile that was not evaluated proves nothing and is passed over.
    for (const HalfLifeProfile& p : f.fit.halfLifeProfiles)
        if (p.evaluated && !p.determined)
            return TwoComponentFallback::componentUndetermined;
    const double fast = *c[0].halfLife;
    const double slow = *c[1].halfLife;
    const double spread = separationSigmas;
    // Both conditions must hold, so a large enough ratio is kept even with overlapping error
    // bands. Half-lives 10 and 14, each with error 1, have bands that touch at two sigmas: 12 and
    // 12.
    if (slow / fast < separableHalfLifeRatio
        && fast + spread * *c[0].halfLifeError >= slow - spread * *c[1].halfLifeError)
        return TwoComponentFallback::halfLivesClose;
    return TwoComponentFallback::none;
}

}  // namespace decayfit
