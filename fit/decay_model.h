// The decay law y = I0 * exp(-0.693 * x / T): its least-squares fit on ln y
// (dorvel) and its value at a time (f), rounded exactly as single-precision
// stores of double intermediates.
#pragma once

#include <cstdint>

#include "runtime/single_array.h"

namespace decayfit {

// 0.693 stands for ln 2; it is a double constant, never a single one.
inline constexpr double decayConstant = -0.693;

// The window's fit results, both 0 until the first fit.
struct FitResults {
    float I0 = 0.0F;
    float T = 0.0F;
};

// Fits the law to samples 1..n of x and y; stores the slope into t, then the
// initial intensity into i0, then the half-life into t. Raises the run-time
// error of the first fault; fewer than two distinct times is an invalid
// operation with nothing stored.
void dorvel(const SingleArray& x, const SingleArray& y, std::int16_t n, float& i0, float& t);

// The fitted law at time x, from the results' I0 and T.
float f(const float& x, const FitResults& results);

}  // namespace decayfit
