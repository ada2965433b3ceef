// What a file that is not found is most often: a path written with
// backslashes, as on Windows, where here they are part of the name.
#pragma once

#include <string>

#include "runtime/run_time_error.h"

namespace decayfit {

// The error with the hint that paths here use "/", where `name` holds a
// backslash and the error is that the file or its folder is not found;
// otherwise the error as it is.
RunTimeError withPathHint(const RunTimeError& error, const std::string& name);

}  // namespace decayfit
