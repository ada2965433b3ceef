/*
 * Adds two 16-bit integers, raising an Overflow run-time error when the sum does not fit.
 */
#include "runtime/int16.h"

#include "runtime/run_time_error.h"

namespace decayfit {

std::int16_t add16(std::int16_t a, std::int16_t b)
{
    // Summed as int, so 32767 + 1 is 32768 here and fails the range check before any narrowing.
    const int sum = int{a} + int{b};
    if (sum < INT16_MIN || sum > INT16_MAX)
        throw RunTimeError(ErrorCode::Overflow,
                           "целое " + std::to_string(sum) + " вне диапазона -32768..32767");
    return static_cast<std::int16_t>(sum);
}

}  // namespace decayfit
