// The figures of one estimate of ln y = a + b * x that follow from a, b and
// their errors: lambda, I0, T (= ln 2 / lambda) and theirs. Shared by the
// line, the Poisson fit and the counting models' components.
#pragma once

#include <optional>

#include "fit/numerics/estimates.h"

namespace decayfit {

// Sets every figure of `e` from a, b and their errors, each present only where
// it is defined and within the range of double.
void deriveFigures(DecayEstimate& e, double a, double b, std::optional<double> sigmaA,
                   std::optional<double> sigmaB);

// The value where it is finite, else nothing: how a figure beyond the range
// of double, or undefined, is given.
std::optional<double> finiteOnly(double value);

}  // namespace decayfit
