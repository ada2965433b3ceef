// Number to text: the texts of the report's I0 and T lines and of the
// values in messages.
#pragma once

#include <string>
#include <string_view>

namespace decayfit {

// A blank (or "-" when negative), then the value to seven significant digits
// without trailing zeros; exponent form ("1.5E-05") where %g would use it.
std::string numberToText(float v);
// The same for a double, to fifteen significant digits.
std::string numberToText(double v);

std::string concatenate(std::string_view first, std::string_view second);

}  // namespace decayfit
