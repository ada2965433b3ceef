// The models of real counting data, fitted by Poisson maximum likelihood: a
// background (fixed, or a free parameter), the counter's dead time, and two
// decaying components, with the tests that say when a richer model is not
// supported by the counts and the likelihood-ratio test against the plain law.
//
// The law of the true counts of the sample at time x is
//     mu(x) = A1 e^(-lambda1 x) [+ A2 e^(-lambda2 x)] [+ B],
// and a non-paralysable counter with dead time tau, counting for dt per
// sample, sees the Poisson mean m = mu / (1 + mu tau / dt). The errors come
// from the inverse of the Fisher information, as those of PoissonFit do.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/numerics/decay_statistics.h"

namespace decayfit {

enum class ComponentCount { one, two };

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

// The free parameters of a fit, in the order of ModelFit::parameters.
enum class Parameter { amplitude1, halfLife1, amplitude2, halfLife2, background };

enum class BackgroundKind { none, fixed, fitted };

// Which model a fit is.
struct ModelShape {
    ComponentCount components = ComponentCount::one;
    BackgroundKind background = BackgroundKind::none;
    double deadTimeRatio = 0.0;  // tau / dt; 0 without dead time
};

// sigma(T) of a fit with a fixed background, in its two parts: the fit's
// (B taken as exact) and S's, |dT/dB| * S; `combined` the root of the sum of
// their squares. dT/dB is the change of the fitted T with B.
struct HalfLifeErrorParts {
    std::optional<double> fromFit;
    std::optional<double> fromBackground;
    std::optional<double> combined;
};

// The estimates of a fit: each component as a DecayEstimate of
// ln(A e^(-lambda x)) = a + b x (intercept a = ln A, slope b = -lambda, so
// its initialIntensity is A and its halfLife T = ln 2 / lambda), the
// shorter-lived component first; and B with its error where it was fitted.
struct ModelEstimates {
    std::vector<DecayEstimate> components;
    std::optional<double> backgroundError;
};

enum class ModelOutcome {
    converged,
    notConverged,  // the iteration cap came first, or no step raised the likelihood: no figures
};

struct ModelFit {
    ModelShape shape;
    ModelOutcome outcome = ModelOutcome::notConverged;
    int iterations = 0;  // Newton steps taken
    ModelEstimates estimates;
    double background = 0.0;  // B: fixed, fitted, or 0
    // The free parameters and their covariance (row-major, size^2) in ln A,
    // T and B, from the inverse of the information by the delta method; ln A
    // has the correlations of A and stays finite where A at x = 0 does not.
    std::vector<Parameter> parameters;
    std::vector<double> covariance;
    // -2 ln L with the full Poisson likelihood (ln y! included).
    double minusTwoLogLikelihood = 0.0;
    // Pearson's chi^2 = sum of (y - m)^2 / m with nu = n - (free parameters).
    double pearsonChi2 = 0.0;
    std::size_t degreesOfFreedom = 0;
    std::optional<double> pearsonChi2PerDegree;  // need nu > 0
    std::optional<double> pValue;
    bool poorFit = false;  // p < poorFitBelow
    // The estimates with their errors scaled by sqrt(chi^2 / nu); need nu > 0.
    std::optional<ModelEstimates> scaled;
    // With a fixed background, one per component.
    std::vector<HalfLifeErrorParts> halfLifeErrorParts;

    // The correlation of two free parameters; absent for one that is not free
    // or an error of 0.
    std::optional<double> correlation(Parameter p, Parameter q) const;
    // Component k's true counts A_k e^(-lambda_k x) at time x.
    double componentAt(std::size_t k, double x) const;
    // The true counts mu(x): the components and B.
    double trueMeanAt(double x) const;
    // The mean the counter shows, m = mu / (1 + mu tau / dt): the mean of the
    // samples and the curve of the residuals.
    double meanAt(double x) const;
    // (y - m) / sqrt(m) of a sample (x, y).
    double residualAt(double x, double y) const;
};

// The line fit on ln y' of the samples corrected as the model says: y' =
// n / (1 - n tau / dt) with dead time, less B with a fixed background; the
// samples with y' <= B are left out.
struct CorrectedLineFit {
    std::optional<LogLineFit> line;    // absent with fewer than two kept samples at two times
    std::vector<std::size_t> leftOut;  // the samples at or below B
    std::optional<HalfLifeErrorParts> halfLifeErrorParts;  // with a fixed background
};

enum class BackgroundFallback {
    none,
    errorAboveValue,      // sigma(B) > |B|: the counts do not reach the background
    singularInformation,  // the information matrix near singular
    notConverged,
};

enum class TwoComponentFallback {
    none,
    singularInformation,  // the information matrix near singular
    notSignificant,       // a component's amplitude below 2 sigma of it
    halfLivesClose,       // T2 / T1 < 1.5 and their 2 sigma intervals overlap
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
    // The plain decay: one component, no background, no dead time.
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
// The significance (in sigma) a component's amplitude needs.
inline constexpr double componentSignificance = 2.0;

// Fits the models of `options` to the counts of `samples` (whole-number
// intensities; times as the statistics take them). Throws CountingInputError
// for bad data (the models need counts: intensities that are not whole
// numbers are refused) and std::invalid_argument for what the caller
// guarantees (options that break no rule, equal lengths, two samples at two
// distinct finite times).
CountingAnalysis analyseCounts(const ExactSamples& samples, const CountingOptions& options);

}  // namespace decayfit
