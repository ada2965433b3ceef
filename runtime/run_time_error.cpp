#include "runtime/run_time_error.h"

namespace decayfit {

std::string RunTimeError::text() const
{
    return "Ошибка " + std::to_string(number()) + ": " + what();
}

}  // namespace decayfit
