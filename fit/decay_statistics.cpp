#include "fit/decay_statistics.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "fit/line_statistics.h"
#include "fit/poisson_fit.h"
#include "fit/straight_line.h"

namespace decayfit {

DecayStatistics decayStatistics(std::span<const float> times, std::span<const float> intensities)
{
    const std::size_t n = times.size();
    if (intensities.size() != n)
        throw std::invalid_argument("decayStatistics: times and intensities differ in length");
    if (n < 2)
        throw std::invalid_argument("decayStatistics: needs two samples at least");

    // One block for the times and ln y, which the Poisson fit reuses; every
    // element is written before it is read.
    const auto work = std::make_unique_for_overwrite<double[]>(2 * n);
    const std::span<double> x(work.get(), n);
    const std::span<double> lnY(work.get() + n, n);
    bool counts = true;
    for (std::size_t i = 0; i < n; ++i) {
        const float y = intensities[i];
        if (!(y > 0.0F) || !std::isfinite(y))
            throw std::invalid_argument("decayStatistics: an intensity is not finite and positive");
        x[i] = times[i];
        lnY[i] = std::log(static_cast<double>(y));
        counts &= y == std::trunc(y);
    }
    const StraightLine line = fitStraightLine(x, lnY);
    if (!(line.sxx > 0.0))
        throw std::invalid_argument("decayStatistics: needs samples at two distinct times");

    DecayStatistics s;
    s.sampleCount = n;
    s.line = lineStatistics(x, lnY, line);
    if (counts) {
        const bool oneIntensity = std::all_of(intensities.begin(), intensities.end(),
                                              [&](float y) { return y == intensities[0]; });
        // The line done, its samples give way to the Poisson fit's mu.
        fitPoisson(s, times, intensities, line, oneIntensity, x, lnY);
    }
    return s;
}

}  // namespace decayfit
