/*
 * Turns the intercept and slope of a line in ln y into decay figures, setting I0 and the half-life
 * only where they are finite.
 */
#include "fit/numerics/decay_estimate.h"

#include <cmath>
#include <numbers>

namespace decayfit {

std::optional<double> finiteOnly(double value)
{
    if (std::isfinite(value))
        return value;
    return std::nullopt;
}

void deriveFigures(DecayEstimate& e, double a, double b, std::optional<double> sigmaA,
                   std::optional<double> sigmaB)
{
    e.slope = b;
    e.intercept = a;
    e.slopeError = sigmaB;
    e.interceptError = sigmaA;
    e.decayRate = -b;
    e.decayRateError = sigmaB;
    const double i0 = std::exp(a);
    // exp(a) overflows at a = 800 and vanishes at a = -800.
    if (std::isfinite(i0) && i0 > 0.0) {
        e.initialIntensity = i0;
        if (sigmaA)
            e.initialIntensityError = finiteOnly(i0 * *sigmaA);
    }
    if (b != 0.0) {
        // A rising line has a negative half-life, hence the fabs in its error.
        e.halfLife = finiteOnly(std::numbers::ln2 / -b);
        if (e.halfLife && sigmaB)
            e.halfLifeError = finiteOnly(std::fabs(*e.halfLife) * (*sigmaB / std::fabs(b)));
    }
}

}  // namespace decayfit
