// Number to text, pattern formatting and concatenation of the run time: the
// texts of the report's I0 and T lines and of its table fields.
#pragma once

#include <string>
#include <string_view>

namespace decayfit {

// A blank (or "-" when negative), then the value to seven significant digits
// without trailing zeros; exponent form ("1.5E-05") where %g would use it.
std::string numberToText(float v);
// The same for a double, to fifteen significant digits.
std::string numberToText(double v);

// Formats v by a pattern: "0" is a digit always shown, "." the decimal point,
// any other character is copied. The value is rounded to as many decimals as
// zeros follow ".", halfway cases away from zero; integer digits beyond the
// pattern's zeros widen the field, and "-" stands directly before the first
// digit. A value that rounds to zero shows no sign.
std::string patternFormat(double v, std::string_view pattern);

std::string concatenate(std::string_view first, std::string_view second);

}  // namespace decayfit
