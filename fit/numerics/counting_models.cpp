/*
 * Fits counted samples with the Poisson model the options ask for, giving up a fitted background
 * or a second component when its verdict refuses it. analyseCounts checks the samples, then the
 * options, then the two against each other, before any fit. One CountingAnalysis is then filled in
 * order: the background error and the plain decay must be in it before fitWithFallbacks, and the
 * likelihood-ratio test reads the model that step leaves. The line on the corrected logarithms is
 * worked out beside the models and does not feed them.
 */
#include "fit/numerics/counting_models.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/numerics/decay_estimate.h"
#include "fit/numerics/distributions.h"
#include "fit/numerics/line_statistics.h"
#include "fit/numerics/model_fallbacks.h"
#include "fit/numerics/model_starts.h"
#include "fit/numerics/poisson_fit.h"
#include "fit/numerics/straight_line.h"

namespace decayfit {

namespace {

[[noreturn]] void refuse(CountingProblem problem, std::optional<std::size_t> sample, double value,
                         const std::string& what)
{
    throw CountingInputError(problem, sample, value, "counting models: " + what);
}

// Numbers samples from 1 for the reader, while the exception carries the 0-based index: index 0
// reads "sample 1".
std::string sampleText(std::size_t i)
{
    return "sample " + std::to_string(i + 1);
}

// What the caller guarantees, and the counts the models need.
void checkSamples(std::span<const double> times, std::span<const double> counts, bool whole)
{
    const std::size_t n = times.size();
    if (counts.size() != n)
        throw std::invalid_argument("analyseCounts: times and intensities differ in length");
    if (n < 2)
        throw std::invalid_argument("analyseCounts: needs two samples at least");
    // Must come before the test for distinct times: NaN is unequal even to itself, so times that
    // are all NaN would pass there as distinct.
    for (const double x : times)
        if (!std::isfinite(x))
            throw std::invalid_argument("analyseCounts: a time is not finite");
    if (std::all_of(times.begin(), times.end(), [&](double x) { return x == times[0]; }))
        throw std::invalid_argument("analyseCounts: needs samples at two distinct times");

    // Comes before the whole-number test, so -1.5 is reported as negativeCount, not as notCounts.
    // NaN < 0.0 is false, hence the separate finite test.
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(counts[i]) || counts[i] < 0.0)
            refuse(CountingProblem::negativeCount, i, counts[i],
                   sampleText(i) + ": a count is finite and not negative");
    // The flag alone decides the refusal; the scan only looks for a sample to name. If it finds
    // none, the error carries no sample and the value 0.
    if (!whole) {
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < n && !first; ++i)
            if (counts[i] != std::trunc(counts[i]))
                first = i;
        refuse(CountingProblem::notCounts, first, first ? counts[*first] : 0.0,
               (first ? sampleText(*first) + ": " : std::string())
                   + "the models need counts (whole numbers)");
    }
}

// What the options ask of these counts: a counter that could have counted
// them, a background below some sample, samples enough for two components.
// Returns the samples whose dead-time correction is large.
std::vector<std::size_t> checkAgainstCounts(std::span<const double> counts,
                                            const CountingOptions& options, double ratio)
{
    std::vector<std::size_t> large;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // With a ratio of 1e-4, a count of 2000 gives a loss of 0.2 and a correction of 1 / 0.8 -
        // 1 = 0.25, which is listed; a count of 500 gives about 0.053, which is not. Refusing a
        // loss of 1 or more first keeps the divisor above 0.
        const double loss = counts[i] * ratio;
        if (loss >= 1.0)
            refuse(CountingProblem::deadTimeSaturated, i, loss,
                   sampleText(i)
                       + ": the count times the dead time over the interval is 1 or more");
        if (1.0 / (1.0 - loss) - 1.0 > deadTimeWarningAbove)
            large.push_back(i);
    }
    // B is held against the corrected counts: 100 at a ratio of 0.001 becomes about 111, so B =
    // 105 is accepted. One sample above B is enough here, though correctedLine needs two for a
    // line.
    if (options.background) {
        const double b = *options.background;
        if (std::all_of(counts.begin(), counts.end(),
                        [&](double y) { return correctedCount(y, ratio) <= b; }))
            refuse(CountingProblem::backgroundAboveSamples, std::nullopt, b,
                   "the background is at or above every sample");
    }
    if (options.components == ComponentCount::two && counts.size() < 5)
        refuse(CountingProblem::tooFewForTwoComponents, std::nullopt,
               static_cast<double>(counts.size()), "two components need five samples at least");
    return large;
}

// S of a fixed background, and where it comes from.
void setBackgroundError(CountingAnalysis& a, const CountingOptions& options)
{
    // Without a fixed background the source keeps its default, `given`, so it means something only
    // when options.background is set.
    if (!options.background)
        return;
    const double b = *options.background;
    if (options.backgroundError) {
        a.backgroundError = *options.backgroundError;
        // A given S wins, even 0. Otherwise B = 16 yields S = 4 and B = 2.5 yields S = 0.
        a.backgroundErrorSource = BackgroundErrorSource::given;
    } else if (b == std::trunc(b)) {
        a.backgroundError = std::sqrt(b);
        a.backgroundErrorSource = BackgroundErrorSource::squareRootOfB;
    } else {
        a.backgroundError = 0.0;
        a.backgroundErrorSource = BackgroundErrorSource::zeroNotACount;
    }
}

// The line on ln(y' - B) of the samples corrected for dead time, with B
// (0 without one) and S's part of sigma(T).
CorrectedLineFit correctedLine(std::span<const double> times, std::span<const double> counts,
                               double ratio, std::optional<double> background,
                               double backgroundError)
{
    CorrectedLineFit out;
    std::vector<double> x;
    std::vector<double> z;
    const double b = background.value_or(0.0);
    for (std::size_t i = 0; i < times.size(); ++i) {
        // Only a positive rest has a logarithm. Without a background b is 0, so a count of 0 is
        // left out as well.
        const double v = correctedCount(counts[i], ratio) - b;
        if (v > 0.0) {
            x.push_back(times[i]);
            z.push_back(v);
        } else {
            out.leftOut.push_back(i);
        }
    }
    std::vector<double> lnZ(z.size());
    for (std::size_t i = 0; i < z.size(); ++i)
        lnZ[i] = std::log(z[i]);
    if (x.size() < 2)
        return out;
    const StraightLine line = fitStraightLine(x, lnZ);
    // Written as a negation so that a NaN is turned away too. The samples left out are still
    // returned, without a line.
    if (!(line.sxx > 0.0) || !std::isfinite(line.sxx))
        return out;
    out.line = lineStatistics(x, lnZ, line);
    if (background) {
        HalfLifeErrorParts parts;
        parts.fromFit = out.line->halfLifeError;
        // b = Sxy / Sxx, and d ln(y - B) / dB = -1 / (y - B).
        double dSlope = 0.0;
        // For x = 0 and 1 with z = 4 and 2, the sum is 0.5 / 4 - 0.5 / 2 = -0.125; divided by Sxx
        // = 0.5 it gives -0.25, so raising B steepens the fall.
        for (std::size_t i = 0; i < x.size(); ++i)
            dSlope -= (x[i] - line.meanX) / z[i];
        dSlope /= line.sxx;
        if (line.slope != 0.0) {
            // T = -ln 2 / slope, so dT/dB = ln 2 / slope^2 * dSlope. In the same example T is 1
            // and dT/dB about -0.36; S = 2 then contributes about 0.72.
            const double dT = std::numbers::ln2 / (line.slope * line.slope) * dSlope;
            parts.fromBackground = finiteOnly(std::fabs(dT) * backgroundError);
        }
        // Added in quadrature, as independent errors; if either part is absent, so is the total.
        if (parts.fromFit && parts.fromBackground)
            parts.combined = std::hypot(*parts.fromFit, *parts.fromBackground);
        out.halfLifeErrorParts = parts;
    }
    return out;
}

// The ratio is compared exactly. A dead time of 0 gives the same ratio as none at all, so it does
// not make a different shape.
bool sameShape(const ModelShape& a, const ModelShape& b)
{
    return a.components == b.components && a.background == b.background
        && a.deadTimeRatio == b.deadTimeRatio;
}

// The model asked for, or what the fallbacks leave of it: each refusal
// takes a part away, so this ends.
void fitWithFallbacks(CountingAnalysis& a, std::span<const double> times,
                      std::span<const double> counts)
{
    const double fixedBackground = a.options.background.value_or(0.0);
    const CountSeries series = countSeries(times, counts);
    // The plain decay, asked for or left by a fallback, is the fit the
    // statistics made already: the verdicts never judge it.
    const auto fitShape = [&](const ModelShape& shape) {
        if (sameShape(shape, ModelShape{})) {
            LikelihoodFit plain;
            plain.fit = a.plain;
            return plain;
        }
        return fitPoissonModel(series, shape, startFor(series, shape, fixedBackground),
                               a.backgroundError);
    };
    ModelShape shape = a.requested;
    LikelihoodFit attempt = fitShape(shape);
    // A part removed is never put back, so there are at most two refusals and three fits. After
    // the second component goes, a fitted background is judged again on the new fit, and may be
    // refused though it passed beside two components.
    for (;;) {
        if (shape.background == BackgroundKind::fitted) {
            const BackgroundFallback reason = backgroundVerdict(attempt);
            if (reason != BackgroundFallback::none) {
                a.backgroundFallback = reason;
                // Saved before the refit overwrites `attempt`.
                a.refusedBackground = attempt.fit;
                shape.background = BackgroundKind::none;
                attempt = fitShape(shape);
                continue;
            }
        }
        if (shape.components == ComponentCount::two) {
            const TwoComponentFallback reason = twoComponentVerdict(attempt);
            if (reason != TwoComponentFallback::none) {
                a.twoComponentFallback = reason;
                a.refusedTwoComponents = attempt.fit;
                shape.components = ComponentCount::one;
                attempt = fitShape(shape);
                continue;
            }
        }
        break;
    }
    // A fixed background or a dead time is never dropped, so a model with only these is kept even
    // if it did not converge; ratioTest therefore checks the outcome.
    a.model = attempt.fit;
}

// The likelihood-ratio test of the model given against the plain decay.
std::optional<LikelihoodRatioTest> ratioTest(const CountingAnalysis& a)
{
    if (sameShape(a.model.shape, ModelShape{}) || a.model.outcome != ModelOutcome::converged
        || a.plain.outcome != ModelOutcome::converged)
        return std::nullopt;
    LikelihoodRatioTest test;
    test.delta = a.plain.minusTwoLogLikelihood - a.model.minusTwoLogLikelihood;
    // The sizes are unsigned: the difference relies on the model having no fewer parameters than
    // the plain decay.
    test.degreesOfFreedom = a.model.parameters.size() - a.plain.parameters.size();
    // A model that fits worse keeps its negative delta, but its p is taken at 0, since chi-squared
    // has no negative values.
    if (test.degreesOfFreedom > 0)
        test.pValue = chiSquaredUpperTail(std::max(test.delta, 0.0),
                                          static_cast<double>(test.degreesOfFreedom));
    return test;
}

}  // namespace

std::optional<OptionRule> brokenOptionRule(const CountingOptions& options)
{
    // An absent value breaks no range rule. Ranges are checked before combinations, so the first
    // rule broken is the one reported.
    const auto outOfRange = [](const std::optional<double>& v, bool positive) {
        return v && !(std::isfinite(*v) && *v >= 0.0 && (!positive || *v > 0.0));
    };
    if (outOfRange(options.background, false))
        return OptionRule::backgroundNotNegative;
    if (outOfRange(options.backgroundError, false))
        return OptionRule::backgroundErrorNotNegative;
    if (outOfRange(options.deadTime, false))
        return OptionRule::deadTimeNotNegative;
    if (outOfRange(options.interval, true))
        return OptionRule::intervalPositive;
    if (options.backgroundError && !options.background)
        return OptionRule::backgroundErrorNeedsBackground;
    if (options.background && options.fitBackground)
        return OptionRule::backgroundFixedOrFitted;
    // With the next rule this makes dead time and interval a pair, which the division in
    // analyseCounts relies on when it dereferences the interval.
    if (options.deadTime && !options.interval)
        return OptionRule::deadTimeNeedsInterval;
    if (options.interval && !options.deadTime)
        return OptionRule::intervalNeedsDeadTime;
    return std::nullopt;
}

CountingInputError::CountingInputError(CountingProblem problem, std::optional<std::size_t> sample,
                                       double value, const std::string& what)
    : std::invalid_argument(what), problem_(problem), sample_(sample), value_(value)
{}

CountingAnalysis analyseCounts(const ExactSamples& samples, const CountingOptions& options,
                               const ModelFit* plain)
{
    const std::span<const double> times = samples.times;
    const std::span<const double> counts = samples.intensities;
    checkSamples(times, counts, samples.wholeIntensities);
    // CountingInputError derives from this type, so a caller that tells the two apart must catch
    // CountingInputError first.
    if (brokenOptionRule(options))
        throw std::invalid_argument("analyseCounts: the options break one of their rules");
    const double ratio = options.deadTime ? *options.deadTime / *options.interval : 0.0;

    CountingAnalysis a;
    a.sampleCount = times.size();
    a.largeDeadTimeCorrections = checkAgainstCounts(counts, options, ratio);
    a.options = options;
    a.requested.components = options.components;
    // Tests presence, not value: a given B of 0 is still a fixed background.
    a.requested.background = options.background ? BackgroundKind::fixed
        : options.fitBackground                 ? BackgroundKind::fitted
                                                : BackgroundKind::none;
    a.requested.deadTimeRatio = ratio;
    setBackgroundError(a, options);

    // A fit passed in is copied without being checked against the samples, so it must belong to
    // them.
    a.plain = plain ? *plain : fitPlainDecay(countSeries(times, counts));
    fitWithFallbacks(a, times, counts);
    // A fitted background is not subtracted here; with a dead time the line then corrects for that
    // alone.
    if (options.background || options.deadTime)
        a.line = correctedLine(times, counts, ratio, options.background, a.backgroundError);
    a.comparison = ratioTest(a);
    return a;
}

}  // namespace decayfit
