// The decay law y = I0 * exp(-0.693 * x / T): its least-squares fit on ln y
// (fitDecayLaw) and its value at a time (decayLaw), rounded exactly as
// single-precision stores of double intermediates, and in double for drawing.
#pragma once

#include <cstdint>

#include "runtime/single_array.h"

namespace decayfit {

// The law's exponent per half-life: x * decayConstant / T. 0.693 stands for
// ln 2; it is a double constant, never a single one.
inline constexpr double decayConstant = -0.693;

// The window's fit results, both 0 until the first fit.
struct FitResults {
    float initialIntensity = 0.0F;  // I0, the law's value at time 0
    float halfLife = 0.0F;          // T, in the unit of the times; negative for growth
};

// Fits the law to samples 1..count of times and intensities. Its stores into
// `results` come in the order: the slope into halfLife, then the initial
// intensity, then the half-life. Raises the run-time error of the first
// fault; fewer than two distinct times, or a fit that single precision
// would make plainly wrong, raises one with nothing stored.
void fitDecayLaw(const SingleArray& times, const SingleArray& intensities, std::int16_t count,
                 FitResults& results);

// The fitted law at a time, from the results.
float decayLaw(float time, const FitResults& results);

// The law y = I0 * exp(-lambda * x) at a time in double precision, with no
// check points: a value beyond the double range is an infinity, an undefined
// one NaN. The table's law has lambda = 0.693 / T, the statistics'
// lambda = ln 2 / T.
double decayLawAtRate(double time, double initialIntensity, double decayRate);

}  // namespace decayfit
