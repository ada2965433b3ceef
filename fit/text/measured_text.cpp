#include "fit/text/measured_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

namespace decayfit {

namespace {

// The exponent form is used for values from 10^6 on and below 10^-3.
constexpr int exponentFrom = 6;
constexpr int exponentBelow = -3;

constexpr std::string_view notDefined = "не определено";

// At most this many digits of a value are shown to the precision of its error.
constexpr int maxMeasuredDigits = 10;

std::string toChars(double value, std::chars_format format, int precision)
{
    // Fixed notation is used below 10^6 with at most a dozen decimals.
    std::array<char, 64> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    if (result.ec != std::errc())
        return std::string(notDefined);
    std::string text(buffer.data(), result.ptr);
    // A value that rounds to zero shows no sign.
    if (!text.empty() && text.front() == '-'
        && text.find_first_not_of("0.", 1) == std::string::npos)
        text.erase(0, 1);
    return text;
}

// The power of ten of the first significant digit, after rounding to `digits` digits.
int decimalExponent(double value, int digits)
{
    const std::string text = toChars(value, std::chars_format::scientific, digits - 1);
    int exponent = 0;
    const std::size_t e = text.find('e');
    if (e == std::string::npos)
        return 0;  // not a finite number: the callers have tested for that
    const char* first = text.data() + e + 1;
    if (*first == '+')
        ++first;
    std::from_chars(first, text.data() + text.size(), exponent);
    return exponent;
}

std::string withoutTrailingZeros(std::string text)
{
    if (text.find('.') == std::string::npos)
        return text;
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.')
        text.pop_back();
    return text;
}

std::string timesPowerOfTen(int exponent)
{
    return "·10" + superscriptNumber(exponent);
}

bool usesExponent(int exponent)
{
    return exponent >= exponentFrom || exponent < exponentBelow;
}

// The value to `digits` significant digits, as formatValue() describes; the
// zeros its rounding gives at the end stay with `keepZeros`.
std::string significant(double value, int digits, bool keepZeros = false)
{
    const auto trimmed = [keepZeros](std::string text) {
        return keepZeros ? text : withoutTrailingZeros(std::move(text));
    };
    if (!std::isfinite(value))
        return std::string(notDefined);
    if (value == 0.0)
        return "0";
    const int exponent = decimalExponent(value, digits);
    if (usesExponent(exponent)) {
        const std::string text = toChars(value, std::chars_format::scientific, digits - 1);
        return trimmed(text.substr(0, text.find('e'))) + timesPowerOfTen(exponent);
    }
    const int decimals = std::max(0, digits - 1 - exponent);
    return trimmed(toChars(value, std::chars_format::fixed, decimals));
}

// The place of the error's second significant digit: the last one shown.
int placeOfError(double error)
{
    return decimalExponent(error, 2) - 1;
}

constexpr int roundsToZero = std::numeric_limits<int>::min();

// The power of ten of the first significant digit of the value rounded to the
// decimal place `place`; roundsToZero when nothing is left of it.
int exponentAtPlace(double value, int place)
{
    if (value == 0.0)
        return roundsToZero;
    const int digits = decimalExponent(value, 17) - place + 1;
    // A double has no more than 17 significant digits to round at.
    if (digits >= 1)
        return decimalExponent(value, std::min(digits, 17));
    return std::fabs(value) >= 0.5 * std::pow(10.0, place) ? place : roundsToZero;
}

// The value rounded to the decimal place `place` in fixed notation.
std::string fixedAtPlace(double value, int place)
{
    if (place > 0) {
        // Rounded to tens, hundreds, ...: fixed notation cannot round left of the point.
        const double unit = std::pow(10.0, place);
        return toChars(std::round(value / unit) * unit, std::chars_format::fixed, 0);
    }
    return toChars(value, std::chars_format::fixed, -place);
}

// The mantissa of the value times 10^-exponent, rounded to the decimal place
// `place` of the value.
std::string mantissaAtPlace(double value, int exponent, int place)
{
    const int decimals = exponent - place;
    if (decimalExponent(value, 17) == exponent) {
        // Rounded once, from the value itself; one that rounds up into the
        // next power of ten is 10^exponent times 1.000...
        const std::string text = toChars(value, std::chars_format::scientific, decimals);
        return text.substr(0, text.find('e'));
    }
    return toChars(value / std::pow(10.0, exponent), std::chars_format::fixed, decimals);
}

bool knownError(std::optional<double> error)
{
    return error && std::isfinite(*error) && *error > 0.0;
}

}  // namespace

std::string superscriptNumber(int n)
{
    std::string text(n < 0 ? superscriptMinus : std::string_view());
    // Digits of the magnitude, from the unsigned value, so that the least int has one too.
    const unsigned magnitude = n < 0 ? 0U - static_cast<unsigned>(n) : static_cast<unsigned>(n);
    for (const char digit : std::to_string(magnitude))
        text += superscriptDigits[static_cast<std::size_t>(digit - '0')];
    return text;
}

std::string formatValue(double value)
{
    return significant(value, shownSignificantDigits);
}

std::string formatValue(double value, int digits)
{
    return significant(value, std::clamp(digits, 1, 17));
}

std::string formatRounded(double value, int digits)
{
    return significant(value, std::clamp(digits, 1, 17), true);
}

std::string formatMeasured(double value, std::optional<double> error)
{
    if (!std::isfinite(value) || !error || !std::isfinite(*error) || *error < 0.0)
        return formatValue(value);
    if (*error == 0.0)
        return formatValue(value) + " ± 0";

    const int errorExponent = decimalExponent(*error, 2);
    const int place = errorExponent - 1;
    // The common power of ten is that of the larger of the two as shown, so
    // that its mantissa lies in [1, 10).
    const int exponent = std::max(errorExponent, exponentAtPlace(value, place));
    // An error that small says nothing about digits anyone would read.
    if (exponent - place + 1 > maxMeasuredDigits || !std::isnormal(std::pow(10.0, exponent)))
        return formatValue(value) + " ± " + significant(*error, 2);

    if (usesExponent(exponent))
        return "(" + mantissaAtPlace(value, exponent, place) + " ± "
            + mantissaAtPlace(*error, exponent, place) + ")" + timesPowerOfTen(exponent);
    return fixedAtPlace(value, place) + " ± " + fixedAtPlace(*error, place);
}

std::string formatAtPlaceOf(double value, std::optional<double> error)
{
    if (!std::isfinite(value) || !knownError(error))
        return formatValue(value);
    const int place = placeOfError(*error);
    const int exponent = exponentAtPlace(value, place);
    if (exponent == roundsToZero)
        return fixedAtPlace(value, place);
    if (exponent - place + 1 > maxMeasuredDigits || !std::isnormal(std::pow(10.0, exponent)))
        return formatValue(value);
    if (usesExponent(exponent))
        return mantissaAtPlace(value, exponent, place) + timesPowerOfTen(exponent);
    return fixedAtPlace(value, place);
}

std::string formatRSquared(double rSquared)
{
    if (!std::isfinite(rSquared))
        return std::string(notDefined);
    if (rSquared >= 1.0)
        return "1";
    // Exact for R^2 from 1/2 on, where the digits matter.
    const double rest = 1.0 - rSquared;
    return toChars(rSquared, std::chars_format::fixed, -placeOfError(rest));
}

}  // namespace decayfit
