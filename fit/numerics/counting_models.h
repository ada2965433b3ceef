// The models of real counting data, fitted by Poisson maximum likelihood
// (fit/numerics/poisson_fit.h; the law and its types in estimates.h): a
// background (fixed, or a free parameter), the counter's dead time, and two
// decaying components, with the tests that say when a richer model is not
// supported by the counts and the likelihood-ratio test against the plain law.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/numerics/estimates.h"

namespace decayfit {

// What the user asked for. An absent figure is an option not given.
struct CountingOptions {
    std::optional<double> background;       // B, fixed, in the unit of the intensities
    std::optional<double> backgroundError;  // S of a fixed B; default below
    bool fitBackground = false;             // B a free parameter
    std::optional<double> deadTime;         // tau, seconds; needs `interval`
    std::optional<double> interval;         // dt, seconds: the counting time of one sample
    ComponentCount components = ComponentCount::one;
};

// Where S, the error of a fixed background, came from.
enum class BackgroundErrorSource {
    given,          // --background-error
    squareRootOfB,  // B a whole number: counted over one interval, S = sqrt(B)
    zeroNotACount,  // B not a whole number: S = 0, which the outputs note
};

// The rules the options obey together (each value in its range, an option
// that needs another); the first one broken, or nothing.
enum class OptionRule {
    backgroundNotNegative,       // B finite and at least 0
    backgroundErrorNotNegative,  // S finite and at least 0
    deadTimeNotNegative,         // tau finite and at least 0
    intervalPositive,            // dt finite and above 0
    backgroundErrorNeedsBackground,
    backgroundFixedOrFitted,  // not both
    deadTimeNeedsInterval,
    intervalNeedsDeadTime,
};
std::optional<OptionRule> brokenOptionRule(const CountingOptions& options);

// The bad data the models refuse, each with the fact the message needs.
enum class CountingProblem {
    notCounts,               // an intensity is not a whole number; `sample` the first such
    negativeCount,           // an intensity below 0 or not finite; `sample`
    backgroundAboveSamples,  // every sample at or below B; `value` B
    deadTimeSaturated,       // n tau / dt >= 1: `sample`, and `value` that ratio
    tooFewForTwoComponents,  // two components and fewer than five samples; `value` the count
};

// Thrown by analyseCounts for bad input. `sample` is the 0-based index of the
// sample concerned, where one is.
class CountingInputError : public std::invalid_argument {
public:
    CountingInputError(CountingProblem problem, std::optional<std::size_t> sample, double value,
                       const std::string& what);
    CountingProblem problem() const { return problem_; }
    std::optional<std::size_t> sample() const { return sample_; }
    double value() const { return value_; }

private:
    CountingProblem problem_;
    std::optional<std::size_t> sample_;
    double value_;
};

// The line fit on ln y' of the samples corrected as the model says: y' =
// n / (1 - n tau / dt) with dead time, less B with a fixed background; the
// samples with y' <= B are left out.
struct CorrectedLineFit {
    std::optional<LogLineFit> line;    // absent with fewer than two kept samples at two times
    std::vector<std::size_t> leftOut;  // the samples at or below B
    std::optional<HalfLifeErrorParts> halfLifeErrorParts;  // with a fixed background
};

// Why a background asked for was left out. A large sigma(B) is no cause:
// the fit without B then trades the truth for a biased T (silver over a
// background: T2 5.5 sigma off on average, none of those files within 2
// sigma), so B stays and the quote says it is poorly known.
enum class BackgroundFallback {
    none,
    singularInformation,  // the information matrix near singular
    notConverged,
};

// Why two components asked for became one: only where the counts cannot
// tell them apart. A small amplitude is no cause, as a small B is none.
enum class TwoComponentFallback {
    none,
    singularInformation,    // the information matrix near singular
    notDecaying,            // a component's lambda not above 0 at the optimum
    componentUndetermined,  // a component dies out within one sample (its profile)
    halfLivesClose,         // T2 / T1 < 1.5 and their 2 sigma intervals overlap
    notConverged,
};

// The likelihood-ratio test of the model against the plain decay:
// Delta = -2 ln L(plain) - (-2 ln L(model)), compared with chi^2 of
// `degreesOfFreedom` (the extra free parameters); no p without any.
struct LikelihoodRatioTest {
    double delta = 0.0;
    std::size_t degreesOfFreedom = 0;
    std::optional<double> pValue;
};

struct CountingAnalysis {
    CountingOptions options;  // as asked for
    std::size_t sampleCount = 0;
    ModelShape requested;
    // S of a fixed background and where it came from.
    double backgroundError = 0.0;
    BackgroundErrorSource backgroundErrorSource = BackgroundErrorSource::given;
    // The plain decay: one component, no background, no dead time; the fit
    // the statistics show (DecayStatistics::plainFit) where it was given.
    ModelFit plain;
    // The model given: the one asked for, or what the fallbacks left of it.
    ModelFit model;
    BackgroundFallback backgroundFallback = BackgroundFallback::none;
    TwoComponentFallback twoComponentFallback = TwoComponentFallback::none;
    // The fits refused by a fallback, for the figures that show why.
    std::optional<ModelFit> refusedBackground;
    std::optional<ModelFit> refusedTwoComponents;
    // With a fixed background or a dead time, whatever the components.
    std::optional<CorrectedLineFit> line;
    // The samples whose dead-time correction 1 / (1 - n tau / dt) - 1 exceeds
    // deadTimeWarningAbove.
    std::vector<std::size_t> largeDeadTimeCorrections;
    // Present when `model` is not the plain decay.
    std::optional<LikelihoodRatioTest> comparison;
};

inline constexpr double deadTimeWarningAbove = 0.10;
// Two components closer than this ratio of half-lives, with overlapping
// intervals, are not separated.
inline constexpr double separableHalfLifeRatio = 1.5;
// How many sigma apart two half-lives' intervals must be to be separated.
inline constexpr double separationSigmas = 2.0;

// Fits the models of `options` to the counts of `samples` (whole-number
// intensities; times as the statistics take them). `plain`, where given, is
// the plain decay already fitted to these samples (DecayStatistics::
// plainFit), so that a file's plain fit is made once; without it the plain
// decay is fitted here, the same way. Throws CountingInputError for bad data
// (the models need counts: intensities that are not whole numbers are
// refused) and std::invalid_argument for what the caller guarantees
// (options that break no rule, equal lengths, two samples at two distinct
// finite times).
CountingAnalysis analyseCounts(const ExactSamples& samples, const CountingOptions& options,
                               const ModelFit* plain = nullptr);

}  // namespace decayfit
