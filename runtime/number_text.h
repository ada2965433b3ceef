// Number to text and the fields of the report's table: the texts of the
// report's I0 and T lines and of its rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace decayfit {

// A blank (or "-" when negative), then the value to seven significant digits
// without trailing zeros; exponent form ("1.5E-05") where %g would use it.
std::string numberToText(float v);
// The same for a double, to fifteen significant digits.
std::string numberToText(double v);

// A field of the report's table: lead blanks, the integer digits (at least
// `digits` of them, zeros in front; more when the value needs them, which
// widens the field), a point and `decimals` digits when there are any,
// trailing blanks. The value is rounded to `decimals` places, halfway cases
// away from zero; "-" stands directly before the first digit, and a value
// that rounds to zero shows no sign.
struct FieldFormat {
    std::uint8_t leadBlanks;
    std::uint8_t digits;
    std::uint8_t decimals;  // 0 to 4
    std::uint8_t trailBlanks;
};

// Room that writeField() needs at most: the 39 integer digits of the
// largest single, the sign, the point, the decimals and the blanks.
inline constexpr std::size_t maxFieldLength = 3 * 256 + 48;

// Writes the field of a single at `at` and returns its end.
char* writeField(char* at, float value, FieldFormat format);

std::string concatenate(std::string_view first, std::string_view second);

}  // namespace decayfit
