#include "number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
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

// Integer and fraction digits of |v| rounded to `decimals` places, ties away
// from zero. Returns false for NaN and infinity.
struct Digits {
    std::string integer;   // no leading zeros; empty for 0
    std::string fraction;  // exactly `decimals` digits
    bool negative = false;
};

void splitDigits(std::string_view all, int decimals, Digits& out)
{
    // `all` holds the magnitude scaled by 10^decimals, with no sign and no point.
    std::string padded(all);
    if (padded.size() < static_cast<std::size_t>(decimals) + 1)
        padded.insert(0, static_cast<std::size_t>(decimals) + 1 - padded.size(), '0');
    const std::size_t cut = padded.size() - static_cast<std::size_t>(decimals);
    out.integer = padded.substr(0, cut);
    out.fraction = padded.substr(cut);
    const std::size_t firstNonZero = out.integer.find_first_not_of('0');
    out.integer.erase(0, firstNonZero == std::string::npos ? out.integer.size() : firstNonZero);
}

void incrementDecimal(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

Digits roundedDigits(double v, int decimals)
{
    Digits d;
    const double magnitude = std::fabs(v);
    static constexpr std::array<double, 5> pow10{1.0, 10.0, 100.0, 1000.0, 10000.0};
    // Fast path: a single-precision value times 10^decimals is exact in a
    // double, so std::round (ties away from zero) rounds it exactly.
    if (decimals < static_cast<int>(pow10.size()) && magnitude < 2147483648.0
        && static_cast<double>(static_cast<float>(magnitude)) == magnitude) {
        const auto scaled = static_cast<std::uint64_t>(
            std::round(magnitude * pow10[static_cast<std::size_t>(decimals)]));
        std::array<char, 24> buf{};
        const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), scaled);
        (void)ec;
        splitDigits(std::string_view(buf.data(), static_cast<std::size_t>(end - buf.data())),
                    decimals, d);
    } else {
        // General double: to_chars rounds correctly but breaks exact ties to
        // even, so an exact tie (v * 2^(decimals+1) an odd integer) is printed
        // with one more digit, which is then a 5 and rounded up by hand.
        const double twice = std::ldexp(magnitude, decimals + 1);
        const bool tie = twice < 9007199254740992.0 && std::floor(twice) == twice
                         && std::fmod(twice, 2.0) == 1.0;
        std::string buf(400 + static_cast<std::size_t>(decimals), '\0');
        const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                             std::chars_format::fixed, decimals + (tie ? 1 : 0));
        (void)ec;
        std::string all;
        for (const char* p = buf.data(); p != end; ++p)
            if (*p != '.')
                all.push_back(*p);
        if (tie) {
            all.pop_back();  // the 5
            incrementDecimal(all);
        }
        splitDigits(all, decimals, d);
    }
    const bool zero = d.integer.empty() && d.fraction.find_first_not_of('0') == std::string::npos;
    d.negative = v < 0 && !zero;
    return d;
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

std::string patternFormat(double v, std::string_view pattern)
{
    const std::size_t point = pattern.find('.');
    int integerZeros = 0;
    int fractionZeros = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '0')
            ++(point == std::string_view::npos || i < point ? integerZeros : fractionZeros);
    }

    std::string integerPart;  // sign and digits that go before the pattern's integer zeros
    std::string integerDigits;
    std::string fractionDigits;
    if (std::isnan(v) || std::isinf(v)) {
        integerPart = std::isnan(v) ? "NaN" : (v < 0 ? "-Inf" : "Inf");
        integerDigits.assign(static_cast<std::size_t>(integerZeros), ' ');
        fractionDigits.assign(static_cast<std::size_t>(fractionZeros), ' ');
    } else {
        const Digits d = roundedDigits(v, fractionZeros);
        std::string digits = d.integer;
        if (digits.size() < static_cast<std::size_t>(integerZeros))
            digits.insert(0, static_cast<std::size_t>(integerZeros) - digits.size(), '0');
        const std::size_t extra = digits.size() - static_cast<std::size_t>(integerZeros);
        integerPart = (d.negative ? "-" : "") + digits.substr(0, extra);
        integerDigits = digits.substr(extra);
        fractionDigits = d.fraction;
    }

    std::string out;
    out.reserve(pattern.size() + integerPart.size());
    std::size_t nextInteger = 0;
    std::size_t nextFraction = 0;
    bool placed = false;  // integerPart written
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        const bool inFraction = point != std::string_view::npos && i > point;
        if (!placed && ((c == '0' && !inFraction) || i == point)) {
            out += integerPart;
            placed = true;
        }
        if (c == '0')
            out += inFraction ? fractionDigits[nextFraction++] : integerDigits[nextInteger++];
        else
            out += c;
    }
    if (!placed)
        out += integerPart;
    return out;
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
