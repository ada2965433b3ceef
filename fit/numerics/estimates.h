// The samples as the double-precision fits take them, and the types of what
// the fits give: estimates of the decay law, the line on ln y, the plain
// decay's Poisson fit and the fits of the counting models. The fitters
// include this header; the aggregates that run them (DecayStatistics,
// CountingAnalysis) sit above it.
//
// One law throughout, y = I0 * exp(-lambda * x), T = ln 2 / lambda, that is
// ln y = a + b * x with I0 = exp(a) and lambda = -b (the table keeps the
// window's 0.693 in place of ln 2).
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <vector>

namespace decayfit {

// The samples as the statistics take them: each time and intensity the
// double of its item's text, and whether every intensity's text is a whole
// number (so that 20000000.5 is no count, and 30000145 stays 30000145).
struct ExactSamples {
    std::vector<double> times;
    std::vector<double> intensities;
    bool wholeIntensities = true;
};

// The half-lives T = ln 2 / (-b) of the slopes b in the slope's confidence
// interval [bLow, bHigh]: the image of that interval.
// - bounded: the slope interval holds only decay or only growth, and
//   low <= T <= high (both of one sign).
// - twoRays: the slope interval holds 0 (no decay is within the error):
//   T <= low or T >= high, with low < 0 < high (low = ln 2 / -bHigh from the
//   growing slopes, high = ln 2 / -bLow from the decaying ones). A ray whose
//   slope end is 0 itself is empty: low is -inf or high is +inf.
// - undefined: no interval (two samples: no degrees of freedom), or no
//   finite T in it (the slope interval is 0 alone); low and high are NaN.
// An end beyond the range of double is +inf or -inf.
struct HalfLifeInterval {
    enum class Kind { bounded, twoRays, undefined };
    Kind kind = Kind::undefined;
    double low = std::numeric_limits<double>::quiet_NaN();
    double high = std::numeric_limits<double>::quiet_NaN();
};

// One estimate of ln y = a + b * x. Every optional figure is absent where it
// is undefined or beyond the range of double, never a made-up number.
struct DecayEstimate {
    double slope = 0.0;      // b
    double intercept = 0.0;  // a, the value of ln y at x = 0
    std::optional<double> slopeError;
    std::optional<double> interceptError;
    double decayRate = 0.0;                       // lambda = -b
    std::optional<double> decayRateError;         // sigma(b)
    std::optional<double> initialIntensity;       // I0 = exp(a)
    std::optional<double> initialIntensityError;  // I0 * sigma(a)
    std::optional<double> halfLife;               // T = ln 2 / lambda; absent when b == 0
    std::optional<double> halfLifeError;          // |T| * sigma(b) / |b|
};

// The least-squares line on ln y, the line the program's own single-precision
// fit computes, here in double with its errors. They come from the residuals
// with n - 2 degrees of freedom, so with two samples there are none.
struct LogLineFit : DecayEstimate {
    // R^2 = Sxy^2 / (Sxx * Syy) of the line on ln y; absent when every
    // intensity is the same (0 / 0). Two samples give 1 (to rounding): the
    // line passes through both, which tests nothing.
    std::optional<double> rSquared;
    // From the slope's interval b -/+ t(0.975, n - 2) * sigma(b); undefined
    // for n = 2.
    HalfLifeInterval halfLife95;
    // The same from the slope's sandwich error (HC3: each squared residual
    // weighted by 1 / (1 - h)^2, h its leverage), which holds where the
    // scatter of ln y changes along the decay; absent, and undefined, where
    // a sample has all the leverage or n = 2.
    std::optional<double> sandwichSlopeError;
    std::optional<double> sandwichHalfLifeError;
    HalfLifeInterval sandwichHalfLife95;
};

// Below this p a Poisson fit is a poor one: the law does not describe the
// counts as Poisson scatter would (a background, the counter's dead time, a
// second component).
inline constexpr double poorFitBelow = 0.01;

// The plain decay's Poisson maximum-likelihood fit (a Poisson model with a
// log link) as the statistics give it: the figures of its ModelFit, the
// component's estimate with the errors from the Fisher information (which
// exist for n = 2 too). Least squares on ln y weighs every sample alike,
// although the scatter of ln y of a count y is about 1 / sqrt(y); for
// counts that scatter as counts do, this is the estimate to quote.
struct PoissonFit : DecayEstimate {
    // Pearson's chi^2 = sum of (y - mu)^2 / mu, with nu = n - 2 degrees of
    // freedom; about nu when the scatter is Poisson's.
    double pearsonChi2 = 0.0;
    std::size_t degreesOfFreedom = 0;
    // chi^2 / nu and the upper tail P(chi^2_nu >= chi^2); need n > 2.
    std::optional<double> pearsonChi2PerDegree;
    std::optional<double> pValue;
    bool poorFit = false;  // p < poorFitBelow
    // The same estimate with its errors scaled by sqrt(chi^2 / nu), as for
    // a scatter larger than Poisson's; absent for n = 2.
    std::optional<DecayEstimate> scaled;
};

// ---- the counting models ----------------------------------------------------
//
// The law of the true counts of the sample at time x is
//     mu(x) = A1 e^(-lambda1 x) [+ A2 e^(-lambda2 x)] [+ B],
// and a non-paralysable counter with dead time tau, counting for dt per
// sample, sees the Poisson mean m = mu / (1 + mu tau / dt).

enum class ComponentCount { one, two };

// The free parameters of a fit, in the order of ModelFit::parameters.
enum class Parameter { amplitude1, halfLife1, amplitude2, halfLife2, background };

enum class BackgroundKind { none, fixed, fitted };

// Which model a fit is. The default is the plain decay: one component, no
// background, no dead time.
struct ModelShape {
    ComponentCount components = ComponentCount::one;
    BackgroundKind background = BackgroundKind::none;
    double deadTimeRatio = 0.0;  // tau / dt; 0 without dead time
};

// The mean a counter with dead time ratio r = tau / dt shows for true counts
// mu: m = mu / (1 + r mu).
inline double countedMean(double trueMean, double deadTimeRatio)
{
    return trueMean / (1.0 + deadTimeRatio * trueMean);
}

// Its inverse: the counts the counter would have shown without its dead
// time, n / (1 - n r), for n r < 1.
inline double correctedCount(double count, double deadTimeRatio)
{
    return count / (1.0 - count * deadTimeRatio);
}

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

// The 95 % interval of a component's half-life from lambda's profile
// likelihood: the lambda where -2 ln L, the other parameters fitted again,
// lies at most chi^2(0.95, 1) times the fit's dispersion above its minimum.
struct HalfLifeProfile {
    // Every profile fit needed was made; else there is no interval.
    bool evaluated = false;
    // -2 ln L rises as the component dies out ever faster (|lambda| without
    // bound): where it does not, the optimum is degenerate (the component
    // lives in one sample, or vanishes) and T is no result.
    bool determined = false;
    HalfLifeInterval interval;  // of T, from lambda's interval
};

enum class ModelOutcome {
    converged,
    notConverged,  // the iteration cap came first, or no step raised the likelihood: no figures
};

// A model fitted to counts by Poisson maximum likelihood. The errors come
// from the inverse of the Fisher information.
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
    // max(1, chi^2 / nu) (1 without degrees of freedom): the factor of the
    // quoted variance and of the profile's rise, for a scatter larger than
    // Poisson's.
    double dispersion = 1.0;
    // Per component, where the fit converged with errors.
    std::vector<HalfLifeProfile> halfLifeProfiles;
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

}  // namespace decayfit
