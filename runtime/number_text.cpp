/*
 * Formats floats and doubles through one template, in which to_chars chooses between plain and
 * exponent form and the text is then adjusted to the run time's style: one leading blank or minus,
 * and a capital E.
 */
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
    // For -2.5 the buffer holds " -2.5"; without the blank, the minus takes its place.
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
    // Seven digits hide the binary error of a single: 0.1f gives " 0.1", not 0.100000001.
    return shortText(v, 7);
}

std::string numberToText(double v)
{
    return shortText(v, 15);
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
