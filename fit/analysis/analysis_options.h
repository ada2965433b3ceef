// What one analysis of a sample file is asked for beyond the table: the
// counting models, the unit of the times and the half-life expected; and the
// one check of the counting options, whose messages the command line shows.
#pragma once

#include <optional>
#include <string>

#include "fit/analysis/expected_value.h"
#include "fit/numerics/counting_models.h"

namespace decayfit {

struct AnalysisOptions {
    CountingOptions counting;
    std::string timeUnit;  // as given (--time-unit), or empty; the views escape it
    std::optional<ExpectedHalfLives> expected;  // --expect, checked
};

// What is wrong with the counting options as a whole (a value out of its
// range, an option that needs another), in the words the command line says
// it; nothing when they make a model.
std::optional<std::string> countingOptionsProblem(const CountingOptions& options);

// Whether a model beyond the plain decay is asked for (--model one alone is not one).
bool asksForModel(const CountingOptions& options);

}  // namespace decayfit
