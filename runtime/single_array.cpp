/*
 * Allocates the zero-filled storage and raises the bounds errors, which the header's inline
 * accessors leave to this code.
 */
#include "runtime/single_array.h"

#include <string>

#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

std::vector<float> zeros(std::int16_t upper)
{
    if (upper < 0)
        throw RunTimeError(ErrorCode::SubscriptOutOfRange,
                           "массив с границами 0.." + std::to_string(upper) + " создать нельзя");
    // Widened before the addition: upper 32767 gives 32768 elements, and upper 0 gives one, so
    // fromOne can drop element 0.
    return std::vector<float>(static_cast<std::size_t>(upper) + 1, 0.0F);
}

}  // namespace

SingleArray::SingleArray(std::int16_t upper) : data_(zeros(upper)) {}

void SingleArray::outOfBounds(int index) const
{
    throw RunTimeError(ErrorCode::SubscriptOutOfRange,
                       "элемент " + std::to_string(index) + " массива с границами 0.."
                           + std::to_string(upperBound()));
}

}  // namespace decayfit
