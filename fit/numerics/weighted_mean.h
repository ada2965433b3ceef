// The weighted mean of measurements that each carry their own error, with
// Pearson's chi^2 of the measurements against it: whether they agree within
// their errors.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace decayfit {

struct WeightedMean {
    double mean = 0.0;   // sum(w x) / sum(w), w = 1/sigma^2
    double error = 0.0;  // 1/sqrt(sum(w))
    std::size_t count = 0;
    double chi2 = 0.0;                 // sum(w (x - mean)^2)
    std::size_t degreesOfFreedom = 0;  // count - 1
    std::optional<double> pValue;      // the upper tail of chi^2; none for one measurement
};

// The mean of `values` with the errors `errors` (as many, each finite and
// above 0); nothing for no values.
std::optional<WeightedMean> weightedMean(std::span<const double> values,
                                         std::span<const double> errors);

}  // namespace decayfit
