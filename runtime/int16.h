// 16-bit signed integer arithmetic of the run time: a result outside
// -32768..32767 is the overflow error, never a wrap-around.
#pragma once

#include <cstdint>

namespace decayfit {

std::int16_t add16(std::int16_t a, std::int16_t b);

// Runs body(k) for k = 1 .. n, no pass when n < 1. The counter stops at n
// instead of stepping past it, so that n = 32767 needs no 32768.
template <typename Body>
void forOneTo(std::int16_t n, Body body)
{
    if (n < 1)
        return;
    for (std::int16_t k = 1;; k = add16(k, 1)) {
        body(k);
        if (k == n)
            return;
    }
}

}  // namespace decayfit
