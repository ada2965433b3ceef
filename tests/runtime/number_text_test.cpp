// Number to text, the report's table fields and concatenation: the texts of
// the report's I0 and T lines and of every table field.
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

#include "runtime/number_text.h"

namespace decayfit {
namespace {

// The report's three fields, and the pattern each stands for.
struct NamedFormat {
    FieldFormat format;
    const char* pattern;
};
constexpr NamedFormat counterField{{7, 2, 0, 1}, "       00 "};
constexpr NamedFormat timeField{{5, 5, 1, 3}, "     00000.0   "};
constexpr NamedFormat intensityField{{5, 5, 0, 3}, "     00000   "};

std::string field(float value, const NamedFormat& format)
{
    char text[maxFieldLength];
    return std::string(text, writeField(text, value, format.format));
}

// ---------------------------------------------------------------------------
// Number to text of a single

struct SingleText {
    float value;
    const char* expected;
};

void PrintTo(const SingleText& t, std::ostream* os)
{
    *os << '"' << t.expected << '"';
}

class NumberToTextSingle : public ::testing::TestWithParam<SingleText> {};

TEST_P(NumberToTextSingle, GivesSevenSignificantDigits)
{
    EXPECT_EQ(numberToText(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, NumberToTextSingle,
    ::testing::Values(
        // The fit results of the two-sample example: I0 and T.
        SingleText{999.9998F, " 999.9998"}, SingleText{9.997878F, " 9.997878"},
        SingleText{-0.9997877F, "-0.9997877"},  // leading zero, sign in place of the blank
        SingleText{0.5F, " 0.5"}, SingleText{100.0F, " 100"},  // no trailing zeros
        SingleText{-100.0F, "-100"},
        SingleText{123456789.0F, " 1.234568E+08"},  // the single is 123456792
        SingleText{-123456789.0F, "-1.234568E+08"}, SingleText{1.5e-5F, " 1.5E-05"},
        SingleText{0.0F, " 0"}, SingleText{-0.0F, " 0"},
        // The single nearest 0.1 is 0.100000001490116...: seven digits, trailing zeros dropped.
        SingleText{0.1F, " 0.1"}, SingleText{3.1415927F, " 3.141593"},
        // Rounding at the seventh digit, up and down, with the carry into a new digit.
        SingleText{2.7182817F, " 2.718282"}, SingleText{9.999999F, " 9.999999"},
        SingleText{1.9999999F, " 2"}, SingleText{1.0000001F, " 1"},
        SingleText{499.99997F, " 500"}, SingleText{16777215.0F, " 1.677722E+07"},
        SingleText{99999992.0F, " 9.999999E+07"},
        // Fixed form up to seven integer digits, exponent form from eight on.
        SingleText{9999999.0F, " 9999999"}, SingleText{1234567.0F, " 1234567"},
        SingleText{12345678.0F, " 1.234568E+07"},
        // Fixed form down to an exponent of -4, decided after rounding.
        SingleText{0.0001F, " 0.0001"}, SingleText{0.000123456789F, " 0.0001234568"},
        SingleText{0.00001F, " 1E-05"},
        SingleText{FLT_MAX, " 3.402823E+38"}, SingleText{-FLT_MAX, "-3.402823E+38"},
        SingleText{FLT_MIN, " 1.175494E-38"},
        SingleText{std::numeric_limits<float>::denorm_min(), " 1.401298E-45"}));

TEST(NumberToTextSingle, JoinsTheReportLinesWithoutAnExtraBlank)
{
    EXPECT_EQ(concatenate("I0 =", numberToText(999.9998F)), "I0 = 999.9998");
    EXPECT_EQ(concatenate("T  =", numberToText(9.997878F)), "T  = 9.997878");
    EXPECT_EQ(concatenate("T  =", numberToText(-9.997878F)), "T  =-9.997878");
}

// Text that C's %.7G gives, with a blank in front of a value that has no sign.
std::string printfSingle(float v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(v));
    return buf[0] == '-' ? std::string(buf) : " " + std::string(buf);
}

TEST(NumberToTextSingle, AgreesWithPrintfAcrossTheWholeRange)
{
    // Bit patterns spread over every exponent and both signs.
    int compared = 0;
    for (std::uint64_t bits = 1; bits < (std::uint64_t{1} << 32); bits += 21'473) {
        const auto pattern = static_cast<std::uint32_t>(bits);
        float v;
        std::memcpy(&v, &pattern, sizeof v);
        if (!std::isfinite(v) || v == 0)
            continue;
        ASSERT_EQ(numberToText(v), printfSingle(v)) << "bits 0x" << std::hex << pattern;
        ++compared;
    }
    EXPECT_GT(compared, 150'000);
}

// ---------------------------------------------------------------------------
// Number to text of a double

struct DoubleText {
    double value;
    const char* expected;
};

void PrintTo(const DoubleText& t, std::ostream* os)
{
    *os << '"' << t.expected << '"';
}

class NumberToTextDouble : public ::testing::TestWithParam<DoubleText> {};

TEST_P(NumberToTextDouble, GivesFifteenSignificantDigits)
{
    EXPECT_EQ(numberToText(GetParam().value), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, NumberToTextDouble,
    ::testing::Values(DoubleText{0.1, " 0.1"}, DoubleText{1.0 / 3.0, " 0.333333333333333"},
                      DoubleText{-2.0 / 3.0, "-0.666666666666667"}, DoubleText{0.0, " 0"},
                      DoubleText{-0.0, " 0"}, DoubleText{123456789012345.0, " 123456789012345"},
                      DoubleText{1234567890123456.0, " 1.23456789012346E+15"},
                      DoubleText{1e20, " 1E+20"}, DoubleText{1e-5, " 1E-05"},
                      DoubleText{0.0001, " 0.0001"},
                      DoubleText{DBL_MAX, " 1.79769313486232E+308"},
                      DoubleText{static_cast<double>(0.1F), " 0.100000001490116"}));

TEST(NumberToTextDouble, AgreesWithPrintfOnRandomDoubles)
{
    std::mt19937_64 random(20240611);
    for (int i = 0; i < 200'000; ++i) {
        const std::uint64_t bits = random();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v) || v == 0)
            continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15G", v);
        const std::string expected = buf[0] == '-' ? std::string(buf) : " " + std::string(buf);
        ASSERT_EQ(numberToText(v), expected) << "bits 0x" << std::hex << bits;
    }
}

TEST(NumberToText, NamesValuesThatAreNoNumbers)
{
    // Never expected in a finished run; the text must still say what it is.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(numberToText(inf), " Inf");
    EXPECT_EQ(numberToText(-inf), "-Inf");
    EXPECT_EQ(numberToText(std::numeric_limits<float>::quiet_NaN()), " NaN");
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
INSTANTIATE_TEST_SUITE_P(
    ReportFields, TableField,
    ::testing::Values(Field{1, counterField, "       01 "}, Field{2, counterField, "       02 "},
                      Field{99, counterField, "       99 "},
                      Field{0.0F, timeField, "     00000.0   "},
                      Field{10.0F, timeField, "     00010.0   "},
                      Field{12345.6F, timeField, "     12345.6   "},
                      Field{99999.94F, timeField, "     99999.9   "},
                      Field{1000.0F, intensityField, "     01000   "},
                      Field{500.0F, intensityField, "     00500   "},
                      // The model values of the two-sample example.
                      Field{999.9998F, intensityField, "     01000   "},
                      Field{499.99997F, intensityField, "     00500   "},
                      Field{99999.0F, intensityField, "     99999   "}));

// A value with more integer digits than the field's widens it.
INSTANTIATE_TEST_SUITE_P(
    Widening, TableField,
    ::testing::Values(Field{100, counterField, "       100 "},
                      Field{32767, counterField, "       32767 "},
                      Field{123456.0F, timeField, "     123456.0   "},
                      Field{123456.0F, intensityField, "     123456   "},
                      // Rounding carries into a new digit.
                      Field{99999.95F, timeField, "     100000.0   "},
                      Field{99999.5F, intensityField, "     100000   "},
                      // Intensities below one half show five zeros.
                      Field{0.4F, intensityField, "     00000   "},
                      Field{0.49999997F, intensityField, "     00000   "},
                      Field{1e-30F, intensityField, "     00000   "}));

// Halfway cases go away from zero, on both sides of zero.
INSTANTIATE_TEST_SUITE_P(
    Halfway, TableField,
    ::testing::Values(Field{0.5F, intensityField, "     00001   "},
                      Field{1.5F, intensityField, "     00002   "},
                      Field{2.5F, intensityField, "     00003   "},
                      Field{99998.5F, intensityField, "     99999   "},
                      Field{0.25F, timeField, "     00000.3   "},
                      Field{0.75F, timeField, "     00000.8   "},
                      Field{2.25F, timeField, "     00002.3   "},
                      Field{-0.5F, intensityField, "     -00001   "},
                      Field{-2.5F, intensityField, "     -00003   "},
                      Field{-0.25F, timeField, "     -00000.3   "},
                      Field{4194304.5F, intensityField, "     4194305   "},  // spacing 0.5
                      // 0.15 and 0.45 as singles lie above and below the halfway point.
                      Field{0.15F, timeField, "     00000.2   "},
                      Field{0.45F, timeField, "     00000.4   "}));

// The "-" of a negative value stands directly before its first digit; a value
// that rounds to zero has no sign.
INSTANTIATE_TEST_SUITE_P(
    Sign, TableField,
    ::testing::Values(Field{-12.5F, timeField, "     -00012.5   "},
                      Field{-123456.0F, timeField, "     -123456.0   "},
                      Field{-1.0F, counterField, "       -01 "},
                      Field{-0.04F, timeField, "     00000.0   "},
                      Field{-0.05F, timeField, "     -00000.1   "},
                      Field{-0.4F, intensityField, "     00000   "},
                      Field{-0.0F, timeField, "     00000.0   "},
                      Field{-1e-40F, intensityField, "     00000   "}));

// Huge values show every digit of their exact binary value.
INSTANTIATE_TEST_SUITE_P(
    Huge, TableField,
    ::testing::Values(
        Field{1e20F, intensityField, "     100000002004087734272   "},
        Field{FLT_MAX, intensityField, "     340282346638528859811704183484516925440   "},
        Field{FLT_MAX, timeField, "     340282346638528859811704183484516925440.0   "},
        Field{-FLT_MAX, timeField, "     -340282346638528859811704183484516925440.0   "},
        // Around 2^63 / 10, where the digits stop coming from a 64-bit integer.
        Field{9.2233715e17F, timeField, "     922337148709896192.0   "},
        Field{9.223372e17F, timeField, "     922337217429372928.0   "},
        Field{9.223372e18F, intensityField, "     9223372036854775808   "}));

TEST(TableField, CounterFitsUpTo99AndWidensFrom100)
{
    for (int k = 1; k <= 32767; ++k) {
        const std::string digits = (k < 10 ? "0" : "") + std::to_string(k);
        ASSERT_EQ(field(static_cast<float>(k), counterField), "       " + digits + " ") << k;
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
    EXPECT_EQ(referenceFormat(-12.5, exactExpansion(-12.5), timeField.pattern), "     -00012.5   ");
    EXPECT_EQ(referenceFormat(2.5, exactExpansion(2.5), intensityField.pattern), "     00003   ");
    EXPECT_EQ(referenceFormat(0.15, exactExpansion(0.15), timeField.pattern), "     00000.1   ");
    EXPECT_EQ(referenceFormat(-0.04, exactExpansion(-0.04), timeField.pattern), "     00000.0   ");
    EXPECT_EQ(referenceFormat(123, exactExpansion(123), counterField.pattern), "       123 ");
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
        for (const NamedFormat& format : {counterField, timeField, intensityField}) {
            ASSERT_EQ(field(v, format), referenceFormat(v, exact, format.pattern))
                << "value " << std::hexfloat << v << " by \"" << format.pattern << "\"";
        }
    }
}

TEST(Concatenate, JoinsInOrder)
{
    EXPECT_EQ(concatenate("", ""), "");
    EXPECT_EQ(concatenate("ab", ""), "ab");
    EXPECT_EQ(concatenate("", "cd"), "cd");
    EXPECT_EQ(concatenate("Yэ ", "Yр"), "Yэ Yр");
}

}  // namespace
}  // namespace decayfit
