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

// The digits of |v| * 10^decimals rounded to a whole number, ties away from
// zero, padded with zeros in front to at least decimals + 1 digits.
// to_chars rounds correctly but breaks exact ties to even, so an exact tie (v * 2^(decimals+1) an
// odd integer) is printed with one more digit, which is then a 5 and rounded up by hand.
std::string scaledDigits(double magnitude, int decimals)
{
    const double twice = std::ldexp(magnitude, decimals + 1);
    const bool tie =
        twice < 9007199254740992.0 && std::floor(twice) == twice && std::fmod(twice, 2.0) == 1.0;
    std::string buf(400 + static_cast<std::size_t>(decimals), '\0');
    const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), magnitude,
                                         std::chars_format::fixed, decimals + (tie ? 1 : 0));
    (void)ec;  // 400 characters hold the integer part of any double
    std::string digits;
    for (const char* p = buf.data(); p != end; ++p)
        if (*p != '.')
            digits.push_back(*p);
    if (tie) {
        digits.pop_back();  // the 5
        auto it = digits.rbegin();
        for (; it != digits.rend() && *it == '9'; ++it)
            *it = '0';
        if (it == digits.rend())
            digits.insert(digits.begin(), '1');
        else
            ++*it;
    }
    const auto minimum = static_cast<std::size_t>(decimals) + 1;
    if (digits.size() < minimum)
        digits.insert(0, minimum - digits.size(), '0');
    return digits;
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

NumberPattern::NumberPattern(std::string_view pattern) : pattern_(pattern)
{
    point_ = pattern.find('.');
    std::size_t firstZero = std::string_view::npos;
    std::size_t lastZero = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '0')
            continue;
        ++(point_ == std::string_view::npos || i < point_ ? integerZeros_ : fractionZeros_);
        firstZero = std::min(firstZero, i);
        lastZero = i;
    }
    // The report's patterns are literals, zeros, an optional point, zeros,
    // literals; such a pattern is laid out by block copies.
    const std::size_t head = std::min(firstZero, point_);
    if (head != std::string_view::npos) {
        const std::size_t tail =
            std::max(lastZero, point_ == std::string_view::npos ? 0 : point_) + 1;
        const std::size_t span = tail - head;
        const std::size_t expected =
            integerZeros_ + fractionZeros_ + (point_ == std::string_view::npos ? 0 : 1);
        simple_ = span == expected
            && (point_ == std::string_view::npos || point_ == head + integerZeros_);
        prefix_ = pattern.substr(0, head);
        suffix_ = pattern.substr(tail);
        std::copy_n(prefix_.begin(), std::min(prefix_.size(), blockSize), prefixBlock_.begin());
        std::copy_n(suffix_.begin(), std::min(suffix_.size(), blockSize), suffixBlock_.begin());
    }
}

char* NumberPattern::writeSingle(char* at, float value) const
{
    // The report's case, a single-precision value by a plain pattern, built
    // in place by whole-block copies; the general code gives the same text.
    const auto v = static_cast<double>(value);
    const double magnitude = std::fabs(v);
    if (simple_ && fractionZeros_ <= 4 && integerZeros_ + fractionZeros_ <= 24
        && prefix_.size() <= blockSize && suffix_.size() <= blockSize && magnitude < 2147483648.0) {
        static constexpr std::array<double, 5> pow10{1.0, 10.0, 100.0, 1000.0, 10000.0};
        // A single times 10^4 at most is exact in a double; under 2^45 the
        // sum with 0.5 is exact too, so
        // truncation rounds half away from zero without a call into libm.
        const double halfUp = magnitude * pow10[fractionZeros_] + 0.5;
        auto scaled = static_cast<std::uint64_t>(halfUp);
        const bool negative = v < 0 && scaled != 0;
        // Digits end at blockSize, so that a whole block can be copied from the first.
        char digits[2 * blockSize];
        char* first = digits + blockSize;
        // Two digits a step from a table, as std::to_chars does it, then the
        // zeros the pattern asks for in front.
        static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                        "25262728293031323334353637383940414243444546474849"
                                        "50515253545556575859606162636465666768697071727374"
                                        "75767778798081828384858687888990919293949596979899";
        std::size_t count = 0;
        while (scaled >= 100) {
            const auto pair = static_cast<std::size_t>(scaled % 100) * 2;
            scaled /= 100;
            first -= 2;
            std::memcpy(first, pairs + pair, 2);
            count += 2;
        }
        if (scaled >= 10) {
            first -= 2;
            std::memcpy(first, pairs + static_cast<std::size_t>(scaled) * 2, 2);
            count += 2;
        } else if (scaled != 0) {
            *--first = static_cast<char>('0' + scaled);
            ++count;
        }
        const std::size_t needed = std::max(integerZeros_ + fractionZeros_, fractionZeros_ + 1);
        for (; count < needed; ++count)
            *--first = '0';
        // Without integer zeros, a 0 before the point is not shown.
        if (integerZeros_ == 0 && count == fractionZeros_ + 1 && *first == '0') {
            ++first;
            --count;
        }
        // Whole blocks of fixed size are copied and the pointer advanced by
        // what counts: no call per piece.
        std::memcpy(at, prefixBlock_.data(), blockSize);
        at += prefix_.size();
        *at = '-';
        at += negative ? 1 : 0;
        const std::size_t integerCount = count - fractionZeros_;
        std::memcpy(at, first, blockSize);
        at += integerCount;
        if (point_ != std::string_view::npos) {
            *at++ = '.';
            std::memcpy(at, first + integerCount, 8);
            at += fractionZeros_;
        }
        std::memcpy(at, suffixBlock_.data(), blockSize);
        at += suffix_.size();
        return at;
    }

    std::string general;
    appendGeneral(general, v);
    return std::copy(general.begin(), general.end(), at);
}

void NumberPattern::append(std::string& out, double v) const
{
    if (std::fabs(v) < 2147483648.0 && static_cast<double>(static_cast<float>(v)) == v && simple_) {
        char field[maxSingleField];
        const char* end = writeSingle(field, static_cast<float>(v));
        out.append(field, static_cast<std::size_t>(end - field));
        return;
    }
    appendGeneral(out, v);
}

void NumberPattern::appendGeneral(std::string& out, double v) const
{
    const double magnitude = std::fabs(v);
    const bool finite = std::isfinite(v);
    std::string digits;
    std::string_view integer;   // significant integer digits
    std::string_view fraction;  // exactly fractionZeros_ digits
    std::string_view lead;      // what stands before the first digit: "-", or a word for NaN
    if (finite) {
        const int decimals = static_cast<int>(std::min<std::size_t>(fractionZeros_, 300));
        digits = scaledDigits(magnitude, decimals);
        const std::string_view all = digits;
        integer = all.substr(0, all.size() - static_cast<std::size_t>(decimals));
        fraction = all.substr(all.size() - static_cast<std::size_t>(decimals));
        integer.remove_prefix(std::min(integer.find_first_not_of('0'), integer.size()));
        const bool zero =
            integer.empty() && fraction.find_first_not_of('0') == std::string_view::npos;
        if (v < 0 && !zero)
            lead = "-";
    } else {
        lead = std::isnan(v) ? "NaN" : (v < 0 ? "-Inf" : "Inf");
    }
    const std::size_t shown = std::max(integer.size(), integerZeros_);
    const std::size_t extra = shown - integerZeros_;  // digits that widen the field
    const std::size_t pad = shown - integer.size();   // zeros in front of the digits

    // The field is laid out in place: one resize, then plain stores.
    const std::size_t start = out.size();
    out.resize(start + pattern_.size() + lead.size() + extra);
    char* at = out.data() + start;

    auto integerDigit = [&](std::size_t index) {
        if (!finite)
            return ' ';
        return index < pad ? '0' : integer[index - pad];
    };
    auto placeLead = [&] {
        at = std::copy(lead.begin(), lead.end(), at);
        for (std::size_t index = 0; index < extra; ++index)
            *at++ = integerDigit(index);
    };
    std::size_t nextInteger = extra;
    std::size_t nextFraction = 0;
    bool placed = false;
    for (std::size_t i = 0; i < pattern_.size(); ++i) {
        const char c = pattern_[i];
        const bool inFraction = point_ != std::string_view::npos && i > point_;
        if (!placed && ((c == '0' && !inFraction) || i == point_)) {
            placeLead();
            placed = true;
        }
        if (c != '0')
            *at++ = c;
        else if (inFraction)
            *at++ = nextFraction < fraction.size() ? fraction[nextFraction++] : ' ';
        else
            *at++ = integerDigit(nextInteger++);
    }
    if (!placed)
        placeLead();
}

void appendPatternFormat(std::string& out, double v, std::string_view pattern)
{
    NumberPattern(pattern).append(out, v);
}

std::string patternFormat(double v, std::string_view pattern)
{
    std::string out;
    out.reserve(pattern.size() + 8);
    appendPatternFormat(out, v, pattern);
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
