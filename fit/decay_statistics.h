// Statistics of a decay fit in double precision, from the samples as read:
// the least-squares line on ln y with its errors and confidence interval, and
// the Poisson maximum-likelihood fit when the intensities are counts.
//
// Two fits of the same law y = I0 * exp(-0.693 * x / T), that is
// ln y = a + b * x with I0 = exp(a) and T = -0.693 / b:
// - `line`: the least-squares line on ln y, the line the program's own
//   single-precision fit computes, here in double with its errors.
// - `poisson`: the maximum-likelihood fit to counts (a Poisson model with a
//   log link), made when every intensity is a whole number. Least squares on
//   ln y weighs every sample alike, although the scatter of ln y of a count y
//   is about 1 / sqrt(y); for counts this is the estimate to trust.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace decayfit {

// The half-lives whose slope lies in the slope's confidence interval
// [bLow, bHigh], mapped through T = -0.693 / b: low = -0.693 / bLow and
// high = -0.693 / bHigh.
// - throughInfinity false: the slope interval holds only decay or only
//   growth, and low <= T <= high (both of one sign).
// - throughInfinity true: the slope interval holds 0 (no decay is within the
//   error), and T is unbounded: T >= low (decay, low > 0) or T <= high
//   (growth, high < 0). low is +inf when bLow is 0 and high is -inf when
//   bHigh is 0.
// An end beyond the range of double is +inf or -inf.
struct HalfLifeInterval {
    double low = 0.0;
    double high = 0.0;
    bool throughInfinity = false;
};

// One estimate of ln y = a + b * x. Every optional figure is absent where it
// is undefined or beyond the range of double, never a made-up number.
struct DecayEstimate {
    double slope = 0.0;      // b
    double intercept = 0.0;  // a, the value of ln y at x = 0
    std::optional<double> slopeError;
    std::optional<double> interceptError;
    std::optional<double> initialIntensity;       // I0 = exp(a)
    std::optional<double> initialIntensityError;  // I0 * sigma(a)
    std::optional<double> halfLife;               // T = -0.693 / b; absent when b == 0
    std::optional<double> halfLifeError;          // |T| * sigma(b) / |b|
};

// The least-squares line on ln y. Its errors come from the residuals with
// n - 2 degrees of freedom, so with two samples there are none.
struct LogLineFit : DecayEstimate {
    // R^2 = Sxy^2 / (Sxx * Syy) of the line on ln y; absent when every
    // intensity is the same (0 / 0). Two samples give 1 (to rounding): the
    // line passes through both, which tests nothing.
    std::optional<double> rSquared;
    // From the slope's interval b -/+ t(0.975, n - 2) * sigma(b); needs n > 2.
    std::optional<HalfLifeInterval> halfLife95;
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
    // Pearson's chi^2 = sum of (y - mu)^2 / mu, divided by n - 2; about 1 when
    // the scatter is Poisson's. Needs n > 2.
    std::optional<double> pearsonChi2PerDegree;
};

struct DecayStatistics {
    std::size_t sampleCount = 0;
    LogLineFit line;
    PoissonOutcome poissonOutcome = PoissonOutcome::notCounts;
    int poissonIterations = 0;          // Newton steps taken
    std::optional<PoissonFit> poisson;  // present exactly when the outcome is converged
};

// The statistics of the samples (times[i], intensities[i]). The caller
// guarantees what the program's fit has checked: equal lengths, at least two
// samples at two distinct times, every intensity finite and greater than 0.
// Throws std::invalid_argument when that does not hold.
DecayStatistics decayStatistics(std::span<const float> times, std::span<const float> intensities);

}  // namespace decayfit
