// Fuzz target: Number to text over arbitrary singles and doubles, and the
// report's table fields over arbitrary singles.
//
// The bytes give, in turn, a single (4 bytes), a double (8 bytes) and a
// binary fraction m / 2^s (4 + 1 bytes, so that halfway cases come up
// often); a short input gives what it has room for. For each value:
// - numberToText: a blank or "-", then at most 7 (single) or 15 (double)
//   significant digits without trailing zeros, in exponent form exactly
//   where %g would use it; the text reads back within half a unit of the
//   last digit, and to the very value when that value's shortest text has
//   no more digits than that;
// - writeField with the report's three field formats, for singles (the
//   table holds singles only): exactly the field's blanks, the sign, the
//   integer digits (at least as many as the field has) and the decimals of
//   the value rounded with halfway cases away from zero, worked out here in
//   exact integer arithmetic.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "fit/run/report.h"
#include "runtime/number_text.h"

using namespace decayfit;

namespace {

[[noreturn]] void fail(const char* what, const std::string& text)
{
    std::fprintf(stderr, "property violated: %s (text \"%s\")\n", what, text.c_str());
    std::abort();
}

void require(bool ok, const char* what, const std::string& text)
{
    if (!ok)
        fail(what, text);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ---------------------------------------------------------------- numberToText

// Decimal exponent of a finite non-zero |v|: floor(log10 |v|), exact.
int decimalExponent(double v)
{
    char buf[128];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 40);
    require(ec == std::errc(), "to_chars failed in the check itself", "");
    const char* e = std::find(buf, end, 'e');
    int exponent = 0;
    std::from_chars(e + 1 + (e[1] == '+' ? 1 : 0), end, exponent);
    return exponent;
}

// Significant digits of the shortest text that reads back to v.
template <typename Real>
int shortestDigits(Real v)
{
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    require(ec == std::errc(), "to_chars failed in the check itself", "");
    int digits = 0;
    for (const char* p = buf; p != end && *p != 'e'; ++p)
        digits += isDigit(*p) ? 1 : 0;
    return digits;
}

template <typename Real>
void checkNumberToText(Real v, int precision)
{
    const std::string text = numberToText(v);
    if (std::isnan(v) || std::isinf(v)) {
        require(!text.empty(), "an empty text for NaN or infinity", text);
        return;
    }
    if (v == 0) {
        require(text == " 0", "zero is not \" 0\"", text);
        return;
    }
    require(text.size() >= 2 && text[0] == (v < 0 ? '-' : ' '), "no leading blank or minus", text);

    // [digits] ["." digits] ["E" sign digits], %g style.
    const std::string body = text.substr(1);
    std::size_t i = 0;
    std::string mantissaDigits;
    std::size_t integerDigits = 0;
    while (i < body.size() && isDigit(body[i])) {
        mantissaDigits += body[i++];
        ++integerDigits;
    }
    require(integerDigits >= 1, "no digit before the point", text);
    std::size_t fractionDigits = 0;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && isDigit(body[i])) {
            mantissaDigits += body[i++];
            ++fractionDigits;
        }
        require(fractionDigits >= 1, "a point without decimals", text);
        require(mantissaDigits.back() != '0', "a trailing zero after the point", text);
    }
    const bool exponentForm = i < body.size() && body[i] == 'E';
    int exponent = 0;
    if (exponentForm) {
        ++i;
        require(i < body.size() && (body[i] == '+' || body[i] == '-'), "an exponent without sign",
                text);
        const bool negative = body[i++] == '-';
        const std::size_t first = i;
        while (i < body.size() && isDigit(body[i]))
            exponent = exponent * 10 + (body[i++] - '0');
        require(i - first >= 2, "an exponent of fewer than two digits", text);
        if (negative)
            exponent = -exponent;
        require(integerDigits == 1 && mantissaDigits[0] != '0',
                "exponent form without one non-zero digit before the point", text);
    }
    require(i == body.size(), "characters after the number", text);

    const std::size_t firstNonZero = mantissaDigits.find_first_not_of('0');
    require(firstNonZero != std::string::npos, "a non-zero value shown as zero", text);
    require(integerDigits == 1 || mantissaDigits[0] != '0', "a leading zero", text);
    const std::size_t significant = mantissaDigits.size() - firstNonZero;
    require(significant <= static_cast<std::size_t>(precision), "too many significant digits",
            text);
    if (!exponentForm)
        exponent = mantissaDigits[0] != '0' ? static_cast<int>(integerDigits) - 1
                                            : -static_cast<int>(firstNonZero);
    require(exponentForm == (exponent < -4 || exponent >= precision),
            "exponent form where %g would not use it, or the other way round", text);

    // Reads back within half a unit of the last of `precision` digits. In
    // long double, so that a text just beyond the double range reads too.
    const long double magnitude = std::fabs(static_cast<long double>(v));
    long double shown = 0;
    const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), shown);
    require(ec == std::errc() && end == body.data() + body.size(), "the text does not read back",
            text);
    const std::string half =
        "5e" + std::to_string(decimalExponent(static_cast<double>(v)) - precision);
    long double halfUnit = 0;
    std::from_chars(half.data(), half.data() + half.size(), halfUnit);
    // Reading both texts rounds, each by far less than a unit of the value's
    // last bit.
    const double bit =
        static_cast<double>(std::fabs(v)) - std::nextafter(static_cast<double>(std::fabs(v)), 0.0);
    require(std::fabs(shown - magnitude) <= halfUnit + static_cast<long double>(bit),
            "the text is more than half a unit of its last digit off", text);

    // A value whose shortest text fits reads back as exactly that value.
    if (shortestDigits(v) <= precision) {
        Real back = 0;
        std::from_chars(body.data(), body.data() + body.size(), back);
        require(back == std::fabs(v), "a value of few digits does not read back exactly", text);
    }
}

// ---------------------------------------------------------------- table fields

// |v| rounded to `decimals` places, halfway cases away from zero, as the
// decimal digits of |v| * 10^decimals; exact for every finite double.
std::string scaledRounded(double v, int decimals)
{
    int binaryExponent = 0;
    const double fraction = std::frexp(std::fabs(v), &binaryExponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    int shift = binaryExponent - 53;  // |v| = mantissa * 2^shift
    unsigned __int128 scaled = mantissa;
    for (int i = 0; i < decimals; ++i)
        scaled *= 10;
    if (shift < 0) {
        const int k = -shift;
        unsigned __int128 rounded = 0;
        if (k < 128)
            rounded = (scaled >> k) + ((scaled >> (k - 1)) & 1U);  // the bit below decides
        std::string digits;
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rounded % 10)));
            rounded /= 10;
        } while (rounded != 0);
        return digits;
    }
    // An integer: scaled * 2^shift in base 10^9 limbs, least significant first.
    std::vector<std::uint32_t> limbs;
    do {
        limbs.push_back(static_cast<std::uint32_t>(scaled % 1'000'000'000U));
        scaled /= 1'000'000'000U;
    } while (scaled != 0);
    while (shift > 0) {
        const int step = std::min(shift, 20);
        shift -= step;
        std::uint64_t carry = 0;
        for (auto& limb : limbs) {
            const std::uint64_t x = (static_cast<std::uint64_t>(limb) << step) + carry;
            limb = static_cast<std::uint32_t>(x % 1'000'000'000U);
            carry = x / 1'000'000'000U;
        }
        while (carry != 0) {
            limbs.push_back(static_cast<std::uint32_t>(carry % 1'000'000'000U));
            carry /= 1'000'000'000U;
        }
    }
    std::string digits = std::to_string(limbs.back());
    for (auto it = limbs.rbegin() + 1; it != limbs.rend(); ++it) {
        const std::string part = std::to_string(*it);
        digits += std::string(9 - part.size(), '0') + part;
    }
    return digits;
}

struct Pattern {
    FieldFormat format;
    int blanksBefore;
    int integerZeros;
    int decimals;
    int blanksAfter;
};

// The fields of the report's table: counter, time, intensities.
constexpr Pattern reportPatterns[] = {
    {{7, 2, 0, 1}, 7, 2, 0, 1},
    {{5, 5, 1, 3}, 5, 5, 1, 3},
    {{5, 5, 0, 3}, 5, 5, 0, 3},
};

void checkPattern(float single, const Pattern& p)
{
    if (!std::isfinite(single))
        return;  // the table never holds one
    const auto v = static_cast<double>(single);
    char field[maxFieldLength];
    const std::string text(field, writeField(field, single, p.format));
    const std::size_t width = static_cast<std::size_t>(
        p.blanksBefore + p.integerZeros + p.blanksAfter + (p.decimals > 0 ? 1 + p.decimals : 0));
    std::string digits = scaledRounded(v, p.decimals);
    const std::size_t decimals = static_cast<std::size_t>(p.decimals);
    if (digits.size() < decimals + 1)
        digits.insert(0, decimals + 1 - digits.size(), '0');
    std::string integer = digits.substr(0, digits.size() - decimals);
    const std::string fraction = digits.substr(digits.size() - decimals);
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    const bool zero = integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
    const bool negative = v < 0 && !zero;
    const bool fits = integer.size() <= static_cast<std::size_t>(p.integerZeros);
    if (fits)
        integer.insert(0, static_cast<std::size_t>(p.integerZeros) - integer.size(), '0');

    std::string expected(static_cast<std::size_t>(p.blanksBefore), ' ');
    if (negative)
        expected += '-';
    expected += integer;
    if (p.decimals > 0)
        expected += "." + fraction;
    expected += std::string(static_cast<std::size_t>(p.blanksAfter), ' ');

    if (fits)
        require(text.size() == width + (negative ? 1 : 0),
                "the field is not as wide as its pattern (plus the minus sign)", text);
    require(text == expected, "not the pattern's blanks, sign and rounded digits", text);
}

void checkSingle(float v)
{
    checkNumberToText(v, 7);
    for (const Pattern& p : reportPatterns)
        checkPattern(v, p);
}

void checkDouble(double v)
{
    checkNumberToText(v, 15);
    if (std::isfinite(v) && std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max()))
        checkSingle(static_cast<float>(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 4) {
        float v = 0;
        std::memcpy(&v, data, sizeof v);
        checkSingle(v);
    }
    if (size >= 12) {
        double v = 0;
        std::memcpy(&v, data + 4, sizeof v);
        checkDouble(v);
    }
    if (size >= 17) {
        std::int32_t m = 0;
        std::memcpy(&m, data + 12, sizeof m);
        const double v = std::ldexp(static_cast<double>(m), -(data[16] % 32));
        checkDouble(v);
    }
    return 0;
}
