// Number to text and the fields of the report's table: the texts of the
// report's I0 and T lines and of its rows.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

std::string concatenate(std::string_view first, std::string_view second);

namespace fieldDetail {

// n blanks at `at`: the fields' few blanks as one block copy.
inline char* blanks(char* at, std::size_t n)
{
    static constexpr char block[] = "                                ";
    if (n <= sizeof block - 1) {
        std::memcpy(at, block, sizeof block - 1);
        return at + n;
    }
    return std::fill_n(at, n, ' ');
}

}  // namespace fieldDetail

// Writes the field of a single at `at` and returns its end. In line, so
// that the report's constant formats fold into each call.
inline char* writeField(char* at, float value, FieldFormat format)
{
    static constexpr std::array<std::uint64_t, 5> powersOfTen{1, 10, 100, 1000, 10000};
    const std::size_t decimals = std::min<std::size_t>(format.decimals, 4);
    const double magnitude = std::fabs(static_cast<double>(value));
    // A single times 10^4 at most is exact in a double, and so is the sum
    // with 0.5 below 2^52: truncating rounds half away from zero. From 2^63
    // on, a single is a whole number whose digits come from to_chars.
    const double scaled = magnitude * static_cast<double>(powersOfTen[decimals]);
    char integer[48];
    char* integerEnd = integer;
    std::uint64_t fraction = 0;
    bool zero = false;
    if (scaled < 9223372036854775808.0) {
        // NOLINTNEXTLINE(bugprone-incorrect-roundings): exact here, see above
        const auto rounded = static_cast<std::uint64_t>(scaled + 0.5);
        zero = rounded == 0;
        fraction = rounded % powersOfTen[decimals];
        integerEnd =
            std::to_chars(integer, integer + sizeof integer, rounded / powersOfTen[decimals]).ptr;
    } else {
        integerEnd =
            std::to_chars(integer, integer + sizeof integer, magnitude, std::chars_format::fixed, 0)
                .ptr;
    }
    auto count = static_cast<std::size_t>(integerEnd - integer);
    if (count == 1 && integer[0] == '0')
        count = 0;  // the zeros in front stand for it
    const std::size_t shown = std::max<std::size_t>({count, format.digits, 1});

    at = fieldDetail::blanks(at, format.leadBlanks);
    if (value < 0 && !zero)
        *at++ = '-';
    at = std::fill_n(at, shown - count, '0');
    at = std::copy_n(integer, count, at);
    if (decimals > 0) {
        *at++ = '.';
        for (std::size_t d = decimals; d-- > 0;) {
            at[d] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        at += decimals;
    }
    return fieldDetail::blanks(at, format.trailBlanks);
}

}  // namespace decayfit
