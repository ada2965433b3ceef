#include "fit/numerics/decay_statistics.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "fit/numerics/line_statistics.h"
#include "fit/numerics/poisson_fit.h"
#include "fit/numerics/straight_line.h"

namespace decayfit {

DecayStatistics decayStatistics(const ExactSamples& samples)
{
    const std::span<const double> times = samples.times;
    const std::span<const double> intensities = samples.intensities;
    const std::size_t n = times.size();
    if (intensities.size() != n)
        throw std::invalid_argument("decayStatistics: times and intensities differ in length");
    if (n < 2)
        throw std::invalid_argument("decayStatistics: needs two samples at least");

    // One block for ln y and a second one, which the Poisson fit reuses;
    // every element is written before it is read.
    const auto work = std::make_unique_for_overwrite<double[]>(2 * n);
    const std::span<double> lnY(work.get(), n);
    const std::span<double> spare(work.get() + n, n);
    for (std::size_t i = 0; i < n; ++i) {
        const double y = intensities[i];
        if (!(y > 0.0) || !std::isfinite(y))
            throw std::invalid_argument("decayStatistics: an intensity is not finite and positive");
        lnY[i] = std::log(y);
    }
    const StraightLine line = fitStraightLine(times, lnY);
    if (!(line.sxx > 0.0) || !std::isfinite(line.sxx))
        throw std::invalid_argument("decayStatistics: needs finite samples at two distinct times");

    DecayStatistics s;
    s.sampleCount = n;
    s.line = lineStatistics(times, lnY, line);
    if (samples.wholeIntensities) {
        const bool oneIntensity = std::all_of(intensities.begin(), intensities.end(),
                                              [&](double y) { return y == intensities[0]; });
        // The line done, its ln y gives way to the Poisson fit's mu.
        fitPoisson(s, times, intensities, line, oneIntensity, lnY, spare);
    }
    return s;
}

std::optional<double> tableDeviation(double tableHalfLife, const DecayEstimate& estimate)
{
    if (!estimate.halfLife || !estimate.halfLifeError || !(*estimate.halfLifeError > 0.0))
        return std::nullopt;
    const double deviation = (tableHalfLife - *estimate.halfLife) / *estimate.halfLifeError;
    if (!std::isfinite(deviation))
        return std::nullopt;
    return deviation;
}

}  // namespace decayfit
