// 16-bit signed integer arithmetic of the run time: a result outside
// -32768..32767 is the overflow error, never a wrap-around.
#pragma once

#include <cstdint>

namespace decayfit {

std::int16_t add16(std::int16_t a, std::int16_t b);

}  // namespace decayfit
