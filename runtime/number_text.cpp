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

namespace {

// n blanks at `at`: the fields' few blanks as one block copy.
char* blanks(char* at, std::size_t n)
{
    static constexpr char block[] = "                                ";
    if (n <= sizeof block - 1) {
        std::memcpy(at, block, sizeof block - 1);
        return at + n;
    }
    return std::fill_n(at, n, ' ');
}

}  // namespace

char* writeField(char* at, float value, FieldFormat format)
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

    at = blanks(at, format.leadBlanks);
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
    return blanks(at, format.trailBlanks);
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
