// The half-life a batch of files is expected to give (--expect, with its
// error --expect-error): each fitted file's quote against it as a z-score,
// and the one check of those options, whose messages the command line shows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fit/analysis/quote.h"
#include "fit/numerics/counting_models.h"

namespace decayfit {

// T, or T1 and T2 for two components, ascending as the quote's half-lives
// are, in the unit of the times; S of each (0 where none is given).
struct ExpectedHalfLives {
    std::vector<double> values;
    std::vector<double> errors;  // as many as values once checked
};

// One quoted half-life against its expected value.
struct ExpectedDeviation {
    double expected = 0.0;       // T
    double expectedError = 0.0;  // S
    // (T_quote - T) / sqrt(sigma_quote^2 + S^2); none where the quote has no
    // sigma, the two add up to 0, or the quote has another number of
    // half-lives than expected (two components that fell back to one).
    std::optional<double> z;
};

// What is wrong with the expected values as given (`errors` empty when
// --expect-error is not given) for the model asked for, in the words the
// command line says it; nothing when they can be compared with the quotes.
std::optional<std::string> expectedProblem(const ExpectedHalfLives& expected,
                                           const CountingOptions& counting);

// The expected values checked, sorted with their errors, S of 0 where none is given.
ExpectedHalfLives checkedExpected(ExpectedHalfLives expected);

// Each expected half-life against the quote's of the same rank.
std::vector<ExpectedDeviation> deviationsOf(const Quote& quote, const ExpectedHalfLives& expected);

}  // namespace decayfit
