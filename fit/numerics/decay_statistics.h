// Statistics of a decay fit in double precision, from the samples as read:
// the least-squares line on ln y with its errors and confidence interval, and
// the Poisson maximum-likelihood fit when the intensities are counts.
//
// Two fits of the same law y = I0 * exp(-lambda * x), T = ln 2 / lambda,
// that is ln y = a + b * x with I0 = exp(a) and lambda = -b (the table keeps
// the window's 0.693 in place of ln 2):
// - `line`: the least-squares line on ln y, the line the program's own
//   single-precision fit computes, here in double with its errors.
// - `poisson`: the maximum-likelihood fit to counts (a Poisson model with a
//   log link), made when every intensity's text is a whole number. Least
//   squares on ln y weighs every sample alike, although the scatter of ln y of
//   a count y is about 1 / sqrt(y); for counts that scatter as counts do, this
//   is the estimate to quote (see PoissonFit::poorFit).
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

// The least-squares line on ln y. Its errors come from the residuals with
// n - 2 degrees of freedom, so with two samples there are none.
struct LogLineFit : DecayEstimate {
    // R^2 = Sxy^2 / (Sxx * Syy) of the line on ln y; absent when every
    // intensity is the same (0 / 0). Two samples give 1 (to rounding): the
    // line passes through both, which tests nothing.
    std::optional<double> rSquared;
    // From the slope's interval b -/+ t(0.975, n - 2) * sigma(b); undefined
    // for n = 2.
    HalfLifeInterval halfLife95;
};

enum class PoissonOutcome {
    notCounts,     // some intensity is not a whole number: no Poisson fit
    converged,     // `poisson` holds the fit
    notConverged,  // the iteration cap came first, or a step was not finite: no figures
};

// The Poisson fit at its optimum, found by Newton's method (iteratively
// reweighted least squares) from the line's estimate, with the times centred;
// a step that could overshoot is halved until it raises the likelihood. It
// stops after the step that moves ln mu of no sample by more than 1e-10, and
// gives up after 100 steps. The errors come from the Fisher information
// (X^T W X with W = mu, inverted) and so exist for n = 2 too.
struct PoissonFit : DecayEstimate {
    // Pearson's chi^2 = sum of (y - mu)^2 / mu, with nu = n - 2 degrees of
    // freedom; about nu when the scatter is Poisson's.
    double pearsonChi2 = 0.0;
    std::size_t degreesOfFreedom = 0;
    // chi^2 / nu and the upper tail P(chi^2_nu >= chi^2); need n > 2.
    std::optional<double> pearsonChi2PerDegree;
    std::optional<double> pValue;
    // p < 0.01: the law does not describe the counts as Poisson scatter
    // would (a background, the counter's dead time, a second component).
    bool poorFit = false;
    // The same estimate with its errors scaled by sqrt(chi^2 / nu), as for
    // a scatter larger than Poisson's; absent for n = 2.
    std::optional<DecayEstimate> scaled;
};

// Below this p the Poisson fit is a poor one.
inline constexpr double poorFitBelow = 0.01;

struct DecayStatistics {
    std::size_t sampleCount = 0;
    LogLineFit line;
    PoissonOutcome poissonOutcome = PoissonOutcome::notCounts;
    int poissonIterations = 0;          // Newton steps taken
    std::optional<PoissonFit> poisson;  // present exactly when the outcome is converged
};

// The statistics of the samples (times[i], intensities[i]). The caller
// guarantees what the program's fit has checked: equal lengths, at least two
// samples at two distinct times, every time finite and every intensity finite
// and greater than 0. Throws std::invalid_argument when that does not hold.
DecayStatistics decayStatistics(const ExactSamples& samples);

// How far the table's single-precision half-life lies from the estimate's T,
// in units of sigma(T): (tableHalfLife - T) / sigma(T); absent where T or
// sigma(T) is undefined or sigma(T) is 0.
std::optional<double> tableDeviation(double tableHalfLife, const DecayEstimate& estimate);

// Beyond a third of sigma(T) the table's T is not the one to quote.
inline constexpr double tableDeviationWarning = 1.0 / 3.0;

}  // namespace decayfit
