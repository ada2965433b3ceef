#include "runtime/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

namespace decayfit {

namespace {

template <typename Real>
std::string shortText(Real v, int precision)
{
    if (std::isnan(v))
        return " NaN";
    if (std::isinf(v))
        return v < 0 ? "-Inf" : " Inf";
    if (v == 0)
        return " 0";  // negative zero too: a sign on zero would only confuse
    std::array<char, 64> buf{};
    buf[0] = ' ';
    const auto [end, ec] = std::to_chars(buf.data() + 1, buf.data() + buf.size(), v,
                                         std::chars_format::general, precision);
    (void)ec;  // 64 characters always suffice for %g of a float or double
    std::string text(buf.data(), end);
    if (text[1] == '-')
        text.erase(0, 1);
    for (char& c : text)
        if (c == 'e')
            c = 'E';
    return text;
}

}  // namespace

std::string numberToText(float v)
{
    return shortText(v, 7);
}

std::string numberToText(double v)
{
    return shortText(v, 15);
}

char* writeField(char* at, float value, FieldFormat format)
{
    static constexpr std::array<double, 5> powersOfTen{1.0, 10.0, 100.0, 1000.0, 10000.0};
    const std::size_t decimals = std::min<std::size_t>(format.decimals, 4);
    // A single times 10^4 at most is exact in a double, and so is the sum
    // with 0.5 below 2^52: truncating rounds half away from zero. From 2^63
    // on, a single is a whole number whose digits come from to_chars.
    const double scaled = std::fabs(static_cast<double>(value)) * powersOfTen[decimals];
    char digits[64];
    char* end = digits;
    bool zero = false;
    if (scaled < 9223372036854775808.0) {
        const auto rounded = static_cast<std::uint64_t>(scaled + 0.5);
        zero = rounded == 0;
        end = std::to_chars(digits, digits + sizeof digits, rounded).ptr;
    } else {
        end = std::to_chars(digits, digits + sizeof digits, std::fabs(static_cast<double>(value)),
                            std::chars_format::fixed, 0)
                  .ptr;
        end = std::fill_n(end, decimals, '0');
    }
    const auto count = static_cast<std::size_t>(end - digits);
    // Zeros in front up to the field's integer digits and one before the point.
    const std::size_t shown = std::max({count, format.digits + decimals, decimals + 1});

    at = std::fill_n(at, format.leadBlanks, ' ');
    if (value < 0 && !zero)
        *at++ = '-';
    at = std::fill_n(at, shown - count, '0');
    at = std::copy_n(digits, count, at);
    if (decimals > 0) {
        // The point goes in before the last `decimals` digits.
        std::memmove(at - decimals + 1, at - decimals, decimals);
        *(at - decimals) = '.';
        ++at;
    }
    return std::fill_n(at, format.trailBlanks, ' ');
}

std::string concatenate(std::string_view first, std::string_view second)
{
    std::string joined;
    joined.reserve(first.size() + second.size());
    joined.append(first);
    joined.append(second);
    return joined;
}

}  // namespace decayfit
