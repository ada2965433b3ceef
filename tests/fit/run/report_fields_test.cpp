// The report's table fields: every field of the three formats, against a
// reference that lays out the exact decimal expansion by the field's pattern.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fit/run/report.h"

namespace decayfit {
namespace {

// The report's three fields, and the pattern each stands for.
struct NamedFormat {
    FieldFormat format;
    const char* pattern;
};
constexpr NamedFormat counterFormat{counterField, "       00 "};
constexpr NamedFormat timeFormat{timeField, "     00000.0   "};
constexpr NamedFormat intensityFormat{intensityField, "     00000   "};

std::string field(float value, const NamedFormat& format)
{
    char text[maxFieldLength];
    return std::string(text, writeField(text, value, format.format));
}

// ---------------------------------------------------------------------------
// The table's fields

struct Field {
    float value;
    NamedFormat format;
    const char* expected;
};

void PrintTo(const Field& f, std::ostream* os)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f.value));
    *os << buf << " by \"" << f.format.pattern << "\"";
}

class TableField : public ::testing::TestWithParam<Field> {};

TEST_P(TableField, GivesTheText)
{
    EXPECT_EQ(field(GetParam().value, GetParam().format), GetParam().expected);
}

// Fields of the table rows while every value fits: 10, 15 and 13 characters.
INSTANTIATE_TEST_SUITE_P(ReportFields, TableField,
                         ::testing::Values(Field{1, counterFormat, "       01 "},
                                           Field{2, counterFormat, "       02 "},
                                           Field{99, counterFormat, "       99 "},
                                           Field{0.0F, timeFormat, "     00000.0   "},
                                           Field{10.0F, timeFormat, "     00010.0   "},
                                           Field{12345.6F, timeFormat, "     12345.6   "},
                                           Field{99999.94F, timeFormat, "     99999.9   "},
                                           Field{1000.0F, intensityFormat, "     01000   "},
                                           Field{500.0F, intensityFormat, "     00500   "},
                                           // The model values of the two-sample example.
                                           Field{999.9998F, intensityFormat, "     01000   "},
                                           Field{499.99997F, intensityFormat, "     00500   "},
                                           Field{99999.0F, intensityFormat, "     99999   "}));

// A value with more integer digits than the field's widens it.
INSTANTIATE_TEST_SUITE_P(Widening, TableField,
                         ::testing::Values(Field{100, counterFormat, "       100 "},
                                           Field{32767, counterFormat, "       32767 "},
                                           Field{123456.0F, timeFormat, "     123456.0   "},
                                           Field{123456.0F, intensityFormat, "     123456   "},
                                           // Rounding carries into a new digit.
                                           Field{99999.95F, timeFormat, "     100000.0   "},
                                           Field{99999.5F, intensityFormat, "     100000   "},
                                           // Intensities below one half show five zeros.
                                           Field{0.4F, intensityFormat, "     00000   "},
                                           Field{0.49999997F, intensityFormat, "     00000   "},
                                           Field{1e-30F, intensityFormat, "     00000   "}));

// Halfway cases go away from zero, on both sides of zero.
INSTANTIATE_TEST_SUITE_P(
    Halfway, TableField,
    ::testing::Values(Field{0.5F, intensityFormat, "     00001   "},
                      Field{1.5F, intensityFormat, "     00002   "},
                      Field{2.5F, intensityFormat, "     00003   "},
                      Field{99998.5F, intensityFormat, "     99999   "},
                      Field{0.25F, timeFormat, "     00000.3   "},
                      Field{0.75F, timeFormat, "     00000.8   "},
                      Field{2.25F, timeFormat, "     00002.3   "},
                      Field{-0.5F, intensityFormat, "     -00001   "},
                      Field{-2.5F, intensityFormat, "     -00003   "},
                      Field{-0.25F, timeFormat, "     -00000.3   "},
                      Field{4194304.5F, intensityFormat, "     4194305   "},  // spacing 0.5
                      // 0.15 and 0.45 as singles lie above and below the halfway point.
                      Field{0.15F, timeFormat, "     00000.2   "},
                      Field{0.45F, timeFormat, "     00000.4   "}));

// The "-" of a negative value stands directly before its first digit; a value
// that rounds to zero has no sign.
INSTANTIATE_TEST_SUITE_P(Sign, TableField,
                         ::testing::Values(Field{-12.5F, timeFormat, "     -00012.5   "},
                                           Field{-123456.0F, timeFormat, "     -123456.0   "},
                                           Field{-1.0F, counterFormat, "       -01 "},
                                           Field{-0.04F, timeFormat, "     00000.0   "},
                                           Field{-0.05F, timeFormat, "     -00000.1   "},
                                           Field{-0.4F, intensityFormat, "     00000   "},
                                           Field{-0.0F, timeFormat, "     00000.0   "},
                                           Field{-1e-40F, intensityFormat, "     00000   "}));

// Huge values show every digit of their exact binary value.
INSTANTIATE_TEST_SUITE_P(
    Huge, TableField,
    ::testing::Values(
        Field{1e20F, intensityFormat, "     100000002004087734272   "},
        Field{FLT_MAX, intensityFormat, "     340282346638528859811704183484516925440   "},
        Field{FLT_MAX, timeFormat, "     340282346638528859811704183484516925440.0   "},
        Field{-FLT_MAX, timeFormat, "     -340282346638528859811704183484516925440.0   "},
        // Around 2^63 / 10, where the digits stop coming from a 64-bit integer.
        Field{9.2233715e17F, timeFormat, "     922337148709896192.0   "},
        Field{9.223372e17F, timeFormat, "     922337217429372928.0   "},
        Field{9.223372e18F, intensityFormat, "     9223372036854775808   "}));

TEST(TableField, CounterFitsUpTo99AndWidensFrom100)
{
    for (int k = 1; k <= 32767; ++k) {
        const std::string digits = (k < 10 ? "0" : "") + std::to_string(k);
        ASSERT_EQ(field(static_cast<float>(k), counterFormat), "       " + digits + " ") << k;
    }
}

// ---------------------------------------------------------------------------
// The fields against a reference built from the exact decimal expansion that
// glibc's printf gives, rounded by hand: the next digit 5 or more goes away
// from zero. The reference lays the digits out by the pattern the field
// stands for: "0" takes the next digit, "." is the point, every other
// character is copied, and the sign and any extra integer digits go before
// the first "0".

// The decimal expansion of |v| as glibc's printf gives it, which is exact:
// every digit for a tiny value (1074 decimals hold any double); 60 decimals
// otherwise, which decide the rounding at the first decimal all the same.
std::string exactExpansion(double v)
{
    std::vector<char> buf(1600);
    const double magnitude = std::fabs(v);
    std::snprintf(buf.data(), buf.size(), "%.*f", magnitude < 1e-10 ? 1100 : 60, magnitude);
    return buf.data();
}

std::string referenceFormat(double v, const std::string& exact, std::string_view pattern)
{
    const std::size_t point = pattern.find('.');
    std::size_t integerZeros = 0;
    std::size_t decimals = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '0')
            ++(point != std::string_view::npos && i > point ? decimals : integerZeros);

    const std::size_t exactPoint = exact.find('.');
    std::string digits = exact.substr(0, exactPoint) + exact.substr(exactPoint + 1, decimals);
    if (exact[exactPoint + 1 + decimals] >= '5') {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9')
            digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string integer = digits.substr(0, digits.size() - decimals);
    const std::string fraction = digits.substr(digits.size() - decimals);
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size()));
    if (integer.size() < integerZeros)
        integer.insert(0, integerZeros - integer.size(), '0');
    const std::size_t extra = integer.size() - integerZeros;
    const std::string lead = (v < 0 && !zero ? "-" : "") + integer.substr(0, extra);

    std::string out;
    bool placed = false;
    std::size_t nextInteger = extra;
    std::size_t nextFraction = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool inFraction = point != std::string_view::npos && i > point;
        if (!placed && ((pattern[i] == '0' && !inFraction) || i == point)) {
            out += lead;
            placed = true;
        }
        if (pattern[i] != '0')
            out += pattern[i];
        else
            out += inFraction ? fraction[nextFraction++] : integer[nextInteger++];
    }
    if (!placed)
        out += lead;
    return out;
}

TEST(TableFieldReference, ReferenceMatchesKnownFields)
{
    // The reference itself, on fields whose text is known.
    EXPECT_EQ(referenceFormat(-12.5, exactExpansion(-12.5), timeFormat.pattern),
              "     -00012.5   ");
    EXPECT_EQ(referenceFormat(2.5, exactExpansion(2.5), intensityFormat.pattern), "     00003   ");
    EXPECT_EQ(referenceFormat(0.15, exactExpansion(0.15), timeFormat.pattern), "     00000.1   ");
    EXPECT_EQ(referenceFormat(-0.04, exactExpansion(-0.04), timeFormat.pattern), "     00000.0   ");
    EXPECT_EQ(referenceFormat(123, exactExpansion(123), counterFormat.pattern), "       123 ");
}

std::vector<float> sweepValues()
{
    std::vector<float> values;
    // Tenths and halves with their neighbours: the near ties of the time and
    // intensity fields.
    for (int k = 0; k <= 5'000; ++k) {
        for (const double v : {k / 10.0, k / 100.0, k + 0.5, k * 1.25}) {
            const auto single = static_cast<float>(v);
            values.push_back(single);
            values.push_back(std::nextafter(single, 0.0F));
            values.push_back(std::nextafter(single, 1e30F));
        }
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-12.0, 38.5);
    for (int i = 0; i < 100'000; ++i)
        values.push_back(static_cast<float>(std::pow(10.0, exponent(random))));
    // Singles around 2^63 / 10^4 .. 2^63, where the digits change their source.
    for (const float start : {9.223372e14F, 9.223372e17F, 9.223372e18F}) {
        float below = start;
        float above = start;
        for (int i = 0; i < 200; ++i) {
            values.push_back(below);
            values.push_back(above);
            below = std::nextafter(below, 0.0F);
            above = std::nextafter(above, 1e30F);
        }
    }
    const std::size_t positive = values.size();
    for (std::size_t i = 0; i < positive; i += 3)
        values.push_back(-values[i]);
    return values;
}

TEST(TableFieldReference, AgreesWithExactRoundingForManySingles)
{
    for (const float v : sweepValues()) {
        const std::string exact = exactExpansion(v);
        for (const NamedFormat& format : {counterFormat, timeFormat, intensityFormat}) {
            ASSERT_EQ(field(v, format), referenceFormat(v, exact, format.pattern))
                << "value " << std::hexfloat << v << " by \"" << format.pattern << "\"";
        }
    }
}

}  // namespace
}  // namespace decayfit
