// Measured numbers as people read them, in a graph's legend and in the
// command line's text: a value to the precision of its error, or to a fixed
// number of significant digits when the error is not known.
#pragma once

#include <optional>
#include <string>

namespace decayfit {

// Significant digits of a value shown without its error.
inline constexpr int shownSignificantDigits = 5;

// The value to shownSignificantDigits significant digits, trailing zeros dropped,
// whole numbers below 10^6 in full: "3201.5", "83.02", "0.0012346", "999994";
// "1.2346·10⁶" from 10^6 on and below 10^-3; "не определено" when it is not
// finite. UTF-8.
std::string formatValue(double value);

// The value with its error, "83.02 ± 0.05": the error rounded to two significant
// digits and the value to the same decimal place ("12350 ± 120"); with a common
// power of ten, "(1.2346 ± 0.0012)·10⁶", where formatValue() would use one. An
// error that is not known, not finite or negative leaves formatValue() alone;
// an error of 0 shows as "± 0", and one that would take more than ten digits of
// the value, as itself: "83.021 ± 1.2·10⁻³⁰⁰".
std::string formatMeasured(double value, std::optional<double> error);

}  // namespace decayfit
