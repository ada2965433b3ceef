/*
 * Checks the samples, then takes one of two paths. If a whole-number intensity is 0, no line on ln
 * y is made and the Poisson fit starts without one. Otherwise the line comes first, supplies the
 * log-line figures and, for whole-number intensities, also starts the Poisson fit. That fit is
 * kept whole in plainFit, and its summary is copied from there. The deviation of a table half-life
 * is worked out separately, from a finished estimate.
 */
#include "fit/numerics/decay_statistics.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <stdexcept>

#include "fit/numerics/line_statistics.h"
#include "fit/numerics/model_starts.h"
#include "fit/numerics/straight_line.h"

namespace decayfit {

namespace {

// The plain decay's fit as the statistics give it.
void setPoisson(DecayStatistics& s, const ModelFit& plain)
{
    // Stored before the outcome is tested, so a fit that did not converge still reports its steps
    // while poisson stays empty.
    s.poissonIterations = plain.iterations;
    if (plain.outcome != ModelOutcome::converged) {
        s.poissonOutcome = PoissonOutcome::notConverged;
        return;
    }
    s.poissonOutcome = PoissonOutcome::converged;
    PoissonFit& p = s.poisson.emplace();
    // Assigning through the base reference fills just the inherited estimate fields; the remaining
    // figures follow one by one.
    static_cast<DecayEstimate&>(p) = plain.estimates.components.at(0);
    p.pearsonChi2 = plain.pearsonChi2;
    p.degreesOfFreedom = plain.degreesOfFreedom;
    p.pearsonChi2PerDegree = plain.pearsonChi2PerDegree;
    p.pValue = plain.pValue;
    p.poorFit = plain.poorFit;
    if (plain.scaled)
        p.scaled = plain.scaled->components.at(0);
}

}  // namespace

DecayStatistics decayStatistics(const ExactSamples& samples)
{
    const std::span<const double> times = samples.times;
    const std::span<const double> intensities = samples.intensities;
    const std::size_t n = times.size();
    if (intensities.size() != n)
        throw std::invalid_argument("decayStatistics: times and intensities differ in length");
    if (n < 2)
        throw std::invalid_argument("decayStatistics: needs two samples at least");

    // Every element is written before it is read.
    const auto work = std::make_unique_for_overwrite<double[]>(n);
    const std::span<double> lnY(work.get(), n);
    bool zeroCount = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double y = intensities[i];
        zeroCount = zeroCount || (y == 0.0 && samples.wholeIntensities);
        // The negated comparison also rejects NaN, which fails both tests; +infinity passes y > 0
        // and needs isfinite.
        if (!(y > 0.0 || (y == 0.0 && samples.wholeIntensities)) || !std::isfinite(y))
            throw std::invalid_argument(
                "decayStatistics: an intensity is not finite and positive, nor a count of 0");
        // The 0.0 for a zero count is no logarithm: zeroCount makes the function return before lnY
        // is used.
        lnY[i] = y > 0.0 ? std::log(y) : 0.0;
    }
    // A NaN time equals nothing, itself included, so it slips past the first test and is caught by
    // the second.
    if (std::all_of(times.begin(), times.end(), [&](double x) { return x == times[0]; })
        || !std::all_of(times.begin(), times.end(), [](double x) { return std::isfinite(x); }))
        throw std::invalid_argument("decayStatistics: needs finite samples at two distinct times");

    DecayStatistics s;
    s.sampleCount = n;
    if (zeroCount) {
        // A count of 0 is a count: the Poisson fit takes it, the line on
        // ln y cannot.
        const CountSeries series = countSeries(times, intensities);
        setPoisson(s, s.plainFit.emplace(fitPlainDecay(series)));
        return s;
    }
    const StraightLine line = fitStraightLine(times, lnY);
    // Distinct finite times can still square out of double's range: a spacing of 1e-200 gives 0,
    // one of 1e200 infinity. lineStatistics divides by sxx.
    if (!(line.sxx > 0.0) || !std::isfinite(line.sxx))
        throw std::invalid_argument("decayStatistics: needs finite samples at two distinct times");
    s.line = lineStatistics(times, lnY, line);
    if (samples.wholeIntensities) {
        // Counts: the Poisson fit starts from the line.
        const CountSeries series = countSeries(times, intensities, lnY);
        setPoisson(s, s.plainFit.emplace(fitPlainDecay(series, &line)));
    }
    return s;
}

std::optional<double> tableDeviation(double tableHalfLife, const DecayEstimate& estimate)
{
    if (!estimate.halfLife || !estimate.halfLifeError || !(*estimate.halfLifeError > 0.0))
        return std::nullopt;
    // For example, a table value of 10.02 against T = 10.00 with sigma 0.04 gives 0.5, above
    // tableDeviationWarning.
    const double deviation = (tableHalfLife - *estimate.halfLife) / *estimate.halfLifeError;
    if (!std::isfinite(deviation))
        return std::nullopt;
    return deviation;
}

}  // namespace decayfit
