/*
 * Reads figures out of a finished ModelFit. The curve builds up in steps: one component's
 * exponential, the sum with the background, the mean after dead time, and the residual against
 * that mean. Correlations come separately, from the covariance matrix indexed by the order of
 * parameters.
 */
#include "fit/numerics/estimates.h"

#include <algorithm>
#include <cmath>

namespace decayfit {

std::optional<double> ModelFit::correlation(Parameter p, Parameter q) const
{
    const auto at = [&](Parameter r) -> std::optional<std::size_t> {
        const auto found = std::find(parameters.begin(), parameters.end(), r);
        if (found == parameters.end())
            return std::nullopt;
        return static_cast<std::size_t>(found - parameters.begin());
    };
    const std::optional<std::size_t> i = at(p);
    const std::optional<std::size_t> j = at(q);
    const std::size_t size = parameters.size();
    // The size check keeps the indexing below in bounds, also when covariance is empty.
    if (!i || !j || covariance.size() != size * size)
        return std::nullopt;
    const double vi = covariance[*i * size + *i];
    const double vj = covariance[*j * size + *j];
    if (!(vi > 0.0) || !(vj > 0.0))
        return std::nullopt;
    const double r = covariance[*i * size + *j] / std::sqrt(vi * vj);
    if (!std::isfinite(r))
        return std::nullopt;
    return std::clamp(r, -1.0, 1.0);
}

double ModelFit::componentAt(std::size_t k, double x) const
{
    const DecayEstimate& c = estimates.components.at(k);
    // Adding inside the exponent keeps the result finite where exp(intercept) alone overflows: 800
    // - 1 * 790 gives exp(10).
    return std::exp(c.intercept + c.slope * x);
}

double ModelFit::trueMeanAt(double x) const
{
    double mu = background;
    for (std::size_t k = 0; k < estimates.components.size(); ++k)
        mu += componentAt(k, x);
    return mu;
}

double ModelFit::meanAt(double x) const
{
    return countedMean(trueMeanAt(x), shape.deadTimeRatio);
}

double ModelFit::residualAt(double x, double y) const
{
    const double m = meanAt(x);
    return (y - m) / std::sqrt(m);
}

}  // namespace decayfit
