#include "fit/numerics/weighted_mean.h"

#include <cmath>

#include "fit/numerics/distributions.h"

namespace decayfit {

std::optional<WeightedMean> weightedMean(std::span<const double> values,
                                         std::span<const double> errors)
{
    if (values.empty() || values.size() != errors.size())
        return std::nullopt;
    // Around the first value, so that values far from 0 keep their digits.
    const double origin = values[0];
    double weights = 0.0;
    double weighted = 0.0;
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double w = 1.0 / (errors[k] * errors[k]);
        weights += w;
        weighted += w * (values[k] - origin);
    }
    WeightedMean result;
    const double offset = weighted / weights;
    result.mean = origin + offset;
    result.error = 1.0 / std::sqrt(weights);
    result.count = values.size();
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double d = (values[k] - origin - offset) / errors[k];
        result.chi2 += d * d;
    }
    result.degreesOfFreedom = values.size() - 1;
    if (result.degreesOfFreedom > 0)
        result.pValue =
            chiSquaredUpperTail(result.chi2, static_cast<double>(result.degreesOfFreedom));
    return result;
}

}  // namespace decayfit
