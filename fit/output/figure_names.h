// The names that the command line's CSV and JSON give the kinds and reasons
// of the results, in one place for the outputs and their tests.
#pragma once

#include <string_view>

#include "fit/analysis/quote.h"
#include "fit/numerics/counting_models.h"
#include "fit/numerics/decay_statistics.h"

namespace decayfit {

std::string_view halfLifeIntervalName(HalfLifeInterval::Kind kind);
std::string_view backgroundKindName(BackgroundKind kind);
std::string_view backgroundErrorSourceName(BackgroundErrorSource source);
std::string_view backgroundFallbackName(BackgroundFallback fallback);
std::string_view twoComponentFallbackName(TwoComponentFallback fallback);
std::string_view intervalMethodName(IntervalMethod method);
// "A1", "T1", "A2", "T2" or "B".
std::string_view parameterName(Parameter parameter);

}  // namespace decayfit
