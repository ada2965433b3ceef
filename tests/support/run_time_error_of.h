// The run-time error that an action raises, for tests to look at.
#pragma once

#include <optional>
#include <string>

#include "runtime/run_time_error.h"

namespace decayfit::testing {

// The error, or nothing when the action raises none.
template <typename Action>
std::optional<RunTimeError> runTimeErrorOf(Action&& action)
{
    try {
        action();
    } catch (const RunTimeError& error) {
        return error;
    }
    return std::nullopt;
}

inline bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

}  // namespace decayfit::testing
