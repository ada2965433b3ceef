// Statistics of a decay fit in double precision, from the samples as read:
// the least-squares line on ln y with its errors and confidence interval, and
// the Poisson maximum-likelihood fit when the intensities are counts (the
// plain decay's fit of fit/numerics/poisson_fit.h, the one the counting
// models take). The estimates' types are in fit/numerics/estimates.h.
#pragma once

#include <cstddef>
#include <optional>

#include "fit/numerics/estimates.h"

namespace decayfit {

enum class PoissonOutcome {
    notCounts,     // some intensity is not a whole number: no Poisson fit
    converged,     // `poisson` holds the fit
    notConverged,  // the iteration cap came first, or no step raised the likelihood: no figures
};

struct DecayStatistics {
    std::size_t sampleCount = 0;
    // The line on ln y; absent where a count is 0, whose ln is not defined.
    std::optional<LogLineFit> line;
    PoissonOutcome poissonOutcome = PoissonOutcome::notCounts;
    int poissonIterations = 0;          // Newton steps taken
    std::optional<PoissonFit> poisson;  // present exactly when the outcome is converged
    // The plain decay's Poisson fit itself, whose figures the three above
    // give: the fit the counting models take (analyseCounts), so that a
    // file's plain fit is made once. Present when the intensities are counts.
    std::optional<ModelFit> plainFit;
};

// The statistics of the samples (times[i], intensities[i]). The caller
// guarantees what the program's fit has checked: equal lengths, at least two
// samples at two distinct times, every time finite and every intensity finite
// and greater than 0, or a count of 0 (then there is no line). Throws
// std::invalid_argument when that does not hold.
DecayStatistics decayStatistics(const ExactSamples& samples);

// How far the table's single-precision half-life lies from the estimate's T,
// in units of sigma(T): (tableHalfLife - T) / sigma(T); absent where T or
// sigma(T) is undefined or sigma(T) is 0.
std::optional<double> tableDeviation(double tableHalfLife, const DecayEstimate& estimate);

// Beyond a third of sigma(T) the table's T is not the one to quote.
inline constexpr double tableDeviationWarning = 1.0 / 3.0;

}  // namespace decayfit
