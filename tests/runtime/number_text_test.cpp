// Number to text and concatenation: the texts of the report's I0 and T lines.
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

TEST(Concatenate, JoinsInOrder)
{
    EXPECT_EQ(concatenate("", ""), "");
    EXPECT_EQ(concatenate("ab", ""), "ab");
    EXPECT_EQ(concatenate("", "cd"), "cd");
    EXPECT_EQ(concatenate("Yэ ", "Yр"), "Yэ Yр");
}

}  // namespace
}  // namespace decayfit
