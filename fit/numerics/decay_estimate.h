// The figures of one estimate of ln y = a + b * x that follow from a, b and
// their errors: lambda, I0, T (= ln 2 / lambda) and theirs. Shared by the line and the Poisson fit.
#pragma once

#include <optional>

#include "fit/numerics/decay_statistics.h"

namespace decayfit {

// Sets every figure of `e` from a, b and their errors, each present only where
// it is defined and within the range of double.
void deriveFigures(DecayEstimate& e, double a, double b, std::optional<double> sigmaA,
                   std::optional<double> sigmaB);

}  // namespace decayfit
