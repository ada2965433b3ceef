#include "fit/numerics/counting_models.h"

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "fit/numerics/counting_likelihood.h"
#include "fit/numerics/line_statistics.h"
#include "fit/numerics/straight_line.h"

namespace decayfit {

namespace {

// Below this reciprocal condition of the scaled information the parameters
// cannot be told apart: their errors would keep fewer than four digits.
constexpr double singularBelow = 1e-12;

[[noreturn]] void refuse(CountingProblem problem, std::optional<std::size_t> sample, double value,
                         const std::string& what)
{
    throw CountingInputError(problem, sample, value, "counting models: " + what);
}

std::string sampleText(std::size_t i)
{
    return "sample " + std::to_string(i + 1);
}

// The counts the counter would have shown without its dead time, n / (1 - n r).
double corrected(double count, double ratio)
{
    return count / (1.0 - count * ratio);
}

// ln A at `origin` and lambda of the line through (x, ln v) of the positive
// v, or nothing without two of them at two times.
std::optional<std::pair<double, double>> lineThrough(std::span<const double> times,
                                                     std::span<const double> values, double origin)
{
    std::vector<double> x;
    std::vector<double> lnV;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (values[i] > 0.0 && std::isfinite(values[i])) {
            x.push_back(times[i] - origin);
            lnV.push_back(std::log(values[i]));
        }
    if (x.size() < 2)
        return std::nullopt;
    const StraightLine line = fitStraightLine(x, lnV);
    if (!(line.sxx > 0.0) || !std::isfinite(line.slope))
        return std::nullopt;
    return std::pair{line.intercept, -line.slope};
}

// A start for a model whose line fails: the mean level, and one e-folding
// over the times.
std::pair<double, double> roughStart(std::span<const double> times, std::span<const double> values)
{
    const auto [low, high] = std::minmax_element(times.begin(), times.end());
    double sum = 0.0;
    for (const double v : values)
        sum += std::max(v, 0.0);
    const double mean = std::max(sum / static_cast<double>(values.size()), 1.0);
    return {std::log(mean), 1.0 / (*high - *low)};
}

// Where Newton's method starts for `shape`: a line through the corrected
// counts less B for one component; for two the classic peeling, a line
// through the later half of the samples and one through what remains of the
// first third once that is taken away.
ModelStart startFor(std::span<const double> times, std::span<const double> counts,
                    const ModelShape& shape, double fixedBackground)
{
    const std::size_t n = times.size();
    const double origin = *std::min_element(times.begin(), times.end());
    std::vector<double> z(n);
    double lowest = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < n; ++i) {
        z[i] = corrected(counts[i], shape.deadTimeRatio);
        lowest = std::min(lowest, z[i]);
    }
    ModelStart start;
    if (shape.background == BackgroundKind::fixed)
        start.background = fixedBackground;
    else if (shape.background == BackgroundKind::fitted)
        start.background = 0.25 * std::max(lowest, 0.0);  // below every sample
    for (double& v : z)
        v -= start.background;

    const auto rough = roughStart(times, z);
    if (shape.components == ComponentCount::one) {
        const auto line = lineThrough(times, z, origin).value_or(rough);
        start.lnAmplitudes = {line.first};
        start.rates = {line.second > 0.0 ? line.second : rough.second};
        return start;
    }
    // The samples in order of time.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return times[a] < times[b]; });
    std::vector<double> tailX;
    std::vector<double> tailZ;
    for (std::size_t k = n / 2; k < n; ++k) {
        tailX.push_back(times[order[k]]);
        tailZ.push_back(z[order[k]]);
    }
    auto slow = lineThrough(tailX, tailZ, origin).value_or(rough);
    if (!(slow.second > 0.0))
        slow.second = rough.second;
    std::vector<double> earlyX;
    std::vector<double> earlyRest;
    for (std::size_t k = 0; k < std::max<std::size_t>(2, n / 3); ++k) {
        const std::size_t i = order[k];
        earlyX.push_back(times[i]);
        earlyRest.push_back(z[i] - std::exp(slow.first - slow.second * (times[i] - origin)));
    }
    auto fast = lineThrough(earlyX, earlyRest, origin);
    if (!fast || !(fast->second > 1.5 * slow.second))
        // Nothing left above the tail's line: a guess three times faster
        // and as large.
        fast = std::pair{slow.first, 3.0 * slow.second};
    start.lnAmplitudes = {fast->first, slow.first};
    start.rates = {fast->second, slow.second};
    return start;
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
        const double v = corrected(counts[i], ratio) - b;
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
    if (!(line.sxx > 0.0) || !std::isfinite(line.sxx))
        return out;
    out.line = lineStatistics(x, lnZ, line);
    if (background) {
        HalfLifeErrorParts parts;
        parts.fromFit = out.line->halfLifeError;
        // b = Sxy / Sxx, and d ln(y - B) / dB = -1 / (y - B).
        double dSlope = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i)
            dSlope -= (x[i] - line.meanX) / z[i];
        dSlope /= line.sxx;
        if (line.slope != 0.0) {
            const double dT = std::numbers::ln2 / (line.slope * line.slope) * dSlope;
            const double part = std::fabs(dT) * backgroundError;
            if (std::isfinite(part))
                parts.fromBackground = part;
        }
        if (parts.fromFit && parts.fromBackground)
            parts.combined = std::hypot(*parts.fromFit, *parts.fromBackground);
        out.halfLifeErrorParts = parts;
    }
    return out;
}

bool sameShape(const ModelShape& a, const ModelShape& b)
{
    return a.components == b.components && a.background == b.background
        && a.deadTimeRatio == b.deadTimeRatio;
}

}  // namespace

BackgroundFallback backgroundVerdict(const LikelihoodFit& f)
{
    if (f.reciprocalCondition < singularBelow || !f.backgroundRelativeError)
        return BackgroundFallback::singularInformation;
    if (!(*f.backgroundRelativeError <= 1.0))
        return BackgroundFallback::errorAboveValue;
    if (f.fit.outcome != ModelOutcome::converged)
        return BackgroundFallback::notConverged;
    return BackgroundFallback::none;
}

TwoComponentFallback twoComponentVerdict(const LikelihoodFit& f)
{
    if (f.reciprocalCondition < singularBelow || f.significance.size() != 2)
        return TwoComponentFallback::singularInformation;
    if (f.significance[0] < componentSignificance || f.significance[1] < componentSignificance)
        return TwoComponentFallback::notSignificant;
    if (f.fit.outcome != ModelOutcome::converged)
        return TwoComponentFallback::notConverged;
    const std::vector<DecayEstimate>& c = f.fit.estimates.components;
    if (!c[0].halfLifeError || !c[1].halfLifeError)
        return TwoComponentFallback::singularInformation;
    if (!(c[0].decayRate > 0.0) || !(c[1].decayRate > 0.0))
        return TwoComponentFallback::notSignificant;
    const double fast = *c[0].halfLife;
    const double slow = *c[1].halfLife;
    const double spread = componentSignificance;
    if (slow / fast < separableHalfLifeRatio
        && fast + spread * *c[0].halfLifeError >= slow - spread * *c[1].halfLifeError)
        return TwoComponentFallback::halfLivesClose;
    return TwoComponentFallback::none;
}

std::optional<OptionRule> brokenOptionRule(const CountingOptions& options)
{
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
    const double mu = trueMeanAt(x);
    return mu / (1.0 + mu * shape.deadTimeRatio);
}

double ModelFit::residualAt(double x, double y) const
{
    const double m = meanAt(x);
    return (y - m) / std::sqrt(m);
}

CountingAnalysis analyseCounts(const ExactSamples& samples, const CountingOptions& options)
{
    const std::span<const double> times = samples.times;
    const std::span<const double> counts = samples.intensities;
    const std::size_t n = times.size();
    if (counts.size() != n)
        throw std::invalid_argument("analyseCounts: times and intensities differ in length");
    if (n < 2)
        throw std::invalid_argument("analyseCounts: needs two samples at least");
    for (const double x : times)
        if (!std::isfinite(x))
            throw std::invalid_argument("analyseCounts: a time is not finite");
    if (std::all_of(times.begin(), times.end(), [&](double x) { return x == times[0]; }))
        throw std::invalid_argument("analyseCounts: needs samples at two distinct times");

    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(counts[i]) || counts[i] < 0.0)
            refuse(CountingProblem::negativeCount, i, counts[i],
                   sampleText(i) + ": a count is finite and not negative");
    if (!samples.wholeIntensities) {
        std::optional<std::size_t> first;
        for (std::size_t i = 0; i < n && !first; ++i)
            if (counts[i] != std::trunc(counts[i]))
                first = i;
        refuse(CountingProblem::notCounts, first, first ? counts[*first] : 0.0,
               (first ? sampleText(*first) + ": " : std::string())
                   + "the models need counts (whole numbers)");
    }

    if (brokenOptionRule(options))
        throw std::invalid_argument("analyseCounts: the options break one of their rules");

    CountingAnalysis a;
    a.sampleCount = n;
    const double ratio = options.deadTime ? *options.deadTime / *options.interval : 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double loss = counts[i] * ratio;
        if (loss >= 1.0)
            refuse(CountingProblem::deadTimeSaturated, i, loss,
                   sampleText(i)
                       + ": the count times the dead time over the interval is 1 or more");
        if (1.0 / (1.0 - loss) - 1.0 > deadTimeWarningAbove)
            a.largeDeadTimeCorrections.push_back(i);
    }
    if (options.background) {
        const double b = *options.background;
        if (std::all_of(counts.begin(), counts.end(),
                        [&](double y) { return corrected(y, ratio) <= b; }))
            refuse(CountingProblem::backgroundAboveSamples, std::nullopt, b,
                   "the background is at or above every sample");
    }
    if (options.components == ComponentCount::two && n < 5)
        refuse(CountingProblem::tooFewForTwoComponents, std::nullopt, static_cast<double>(n),
               "two components need five samples at least");

    a.options = options;
    a.requested.components = options.components;
    a.requested.background = options.background ? BackgroundKind::fixed
        : options.fitBackground                 ? BackgroundKind::fitted
                                                : BackgroundKind::none;
    a.requested.deadTimeRatio = ratio;
    const double fixedBackground = options.background.value_or(0.0);
    if (options.background) {
        if (options.backgroundError) {
            a.backgroundError = *options.backgroundError;
            a.backgroundErrorSource = BackgroundErrorSource::given;
        } else if (fixedBackground == std::trunc(fixedBackground)) {
            a.backgroundError = std::sqrt(fixedBackground);
            a.backgroundErrorSource = BackgroundErrorSource::squareRootOfB;
        } else {
            a.backgroundError = 0.0;
            a.backgroundErrorSource = BackgroundErrorSource::zeroNotACount;
        }
    }

    const auto fitShape = [&](const ModelShape& shape) {
        return fitCountingModel(times, counts, shape,
                                startFor(times, counts, shape, fixedBackground), a.backgroundError);
    };
    const ModelShape plainShape;
    a.plain = fitShape(plainShape).fit;

    ModelShape shape = a.requested;
    LikelihoodFit attempt;
    if (sameShape(shape, plainShape))
        attempt.fit = a.plain;
    else
        attempt = fitShape(shape);
    // Each refusal takes a part away, so this ends.
    for (;;) {
        if (shape.background == BackgroundKind::fitted) {
            const BackgroundFallback reason = backgroundVerdict(attempt);
            if (reason != BackgroundFallback::none) {
                a.backgroundFallback = reason;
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
    a.model = attempt.fit;

    if (options.background || options.deadTime)
        a.line = correctedLine(times, counts, ratio, options.background, a.backgroundError);

    if (!sameShape(a.model.shape, plainShape) && a.model.outcome == ModelOutcome::converged
        && a.plain.outcome == ModelOutcome::converged) {
        LikelihoodRatioTest& test = a.comparison.emplace();
        test.delta = a.plain.minusTwoLogLikelihood - a.model.minusTwoLogLikelihood;
        test.degreesOfFreedom = a.model.parameters.size() - a.plain.parameters.size();
        if (test.degreesOfFreedom > 0)
            test.pValue = boost::math::cdf(
                boost::math::complement(boost::math::chi_squared_distribution<double>(
                                            static_cast<double>(test.degreesOfFreedom)),
                                        std::max(test.delta, 0.0)));
    }
    return a;
}

}  // namespace decayfit
