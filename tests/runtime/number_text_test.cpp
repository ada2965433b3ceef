// Number to text, pattern formatting and concatenation: the texts of the
// report's I0 and T lines and of every table field.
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

constexpr const char* counterPattern = "       00 ";
constexpr const char* timePattern = "     00000.0   ";
constexpr const char* intensityPattern = "     00000   ";

// ---------------------------------------------------------------------------
// Number to text of a single

struct SingleText {
    float value;
    const char* expected;
};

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
// Pattern format

struct Field {
    double value;
    const char* pattern;
    const char* expected;
};

void PrintTo(const Field& field, std::ostream* os)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", field.value);
    *os << buf << " by \"" << field.pattern << "\"";
}

class PatternFormat : public ::testing::TestWithParam<Field> {};

TEST_P(PatternFormat, GivesTheField)
{
    const Field& field = GetParam();
    EXPECT_EQ(patternFormat(field.value, field.pattern), field.expected);
}

// Fields of the table rows while every value fits: 10, 15 and 13 characters.
INSTANTIATE_TEST_SUITE_P(
    ReportFields, PatternFormat,
    ::testing::Values(Field{1, counterPattern, "       01 "}, Field{2, counterPattern, "       02 "},
                      Field{99, counterPattern, "       99 "},
                      Field{0.0, timePattern, "     00000.0   "},
                      Field{10.0, timePattern, "     00010.0   "},
                      Field{12345.6F, timePattern, "     12345.6   "},
                      Field{99999.94F, timePattern, "     99999.9   "},
                      Field{1000.0, intensityPattern, "     01000   "},
                      Field{500.0, intensityPattern, "     00500   "},
                      // The model values of the two-sample example.
                      Field{999.9998F, intensityPattern, "     01000   "},
                      Field{499.99997F, intensityPattern, "     00500   "},
                      Field{99999.0, intensityPattern, "     99999   "}));

// A value with more integer digits than the pattern has zeros widens the field.
INSTANTIATE_TEST_SUITE_P(
    Widening, PatternFormat,
    ::testing::Values(Field{100, counterPattern, "       100 "},
                      Field{32767, counterPattern, "       32767 "},
                      Field{123456.0, timePattern, "     123456.0   "},
                      Field{123456.0, intensityPattern, "     123456   "},
                      // Rounding carries into a new digit.
                      Field{99999.95F, timePattern, "     100000.0   "},
                      Field{99999.5, intensityPattern, "     100000   "},
                      // Intensities below one half show five zeros.
                      Field{0.4F, intensityPattern, "     00000   "},
                      Field{0.49999997F, intensityPattern, "     00000   "},
                      Field{1e-30, intensityPattern, "     00000   "}));

// Halfway cases go away from zero, on both sides of zero.
INSTANTIATE_TEST_SUITE_P(
    Halfway, PatternFormat,
    ::testing::Values(Field{0.5, intensityPattern, "     00001   "},
                      Field{1.5, intensityPattern, "     00002   "},
                      Field{2.5, intensityPattern, "     00003   "},
                      Field{99998.5, intensityPattern, "     99999   "},
                      Field{0.25, timePattern, "     00000.3   "},
                      Field{0.75, timePattern, "     00000.8   "},
                      Field{2.25, timePattern, "     00002.3   "},
                      Field{-0.5, intensityPattern, "     -00001   "},
                      Field{-2.5, intensityPattern, "     -00003   "},
                      Field{-0.25, timePattern, "     -00000.3   "},
                      Field{4194304.5, "0", "4194305"},  // a single, spacing 0.5
                      Field{0.125, "0.00", "0.13"}, Field{0.375, "0.00", "0.38"},
                      Field{0.0625, "0.000", "0.063"}, Field{0.03125, "0.0000", "0.0313"},
                      // Five decimals, beyond the table of powers of ten.
                      Field{0.015625, "0.00000", "0.01563"},
                      Field{-0.015625, "0.00000", "-0.01563"}));

// The "-" of a negative value stands directly before its first digit; a value
// that rounds to zero has no sign.
INSTANTIATE_TEST_SUITE_P(
    Sign, PatternFormat,
    ::testing::Values(Field{-12.5, timePattern, "     -00012.5   "},
                      Field{-123456.0, timePattern, "     -123456.0   "},
                      Field{-1.0, counterPattern, "       -01 "},
                      Field{-0.04, timePattern, "     00000.0   "},
                      Field{-0.04F, timePattern, "     00000.0   "},
                      Field{-0.05F, timePattern, "     -00000.1   "},
                      Field{-0.4, intensityPattern, "     00000   "},
                      Field{-0.0, timePattern, "     00000.0   "},
                      Field{-1e-300, intensityPattern, "     00000   "}));

// Huge values show every digit of their exact binary value.
INSTANTIATE_TEST_SUITE_P(
    Huge, PatternFormat,
    ::testing::Values(
        Field{1e20, intensityPattern, "     100000000000000000000   "},
        Field{static_cast<double>(1e20F), intensityPattern, "     100000002004087734272   "},
        Field{FLT_MAX, intensityPattern, "     340282346638528859811704183484516925440   "},
        Field{FLT_MAX, timePattern, "     340282346638528859811704183484516925440.0   "},
        Field{-FLT_MAX, timePattern, "     -340282346638528859811704183484516925440.0   "},
        Field{2147483648.0, "0", "2147483648"},  // 2^31, a single past the short path
        Field{2147483520.0, "0", "2147483520"},  // the single just below 2^31
        Field{1e300, "0",
              "1000000000000000052504760255204420248704468581108159154915854115511802457988"
              "9081957863713750804478640437044438328838781769425232353604305756447921847867"
              "0698284838720092657580373783023379478809005936895323497079994508111903896764"
              "0880074652742780142494579258788820056842838115669472196386865459400540160"},
        Field{DBL_MAX, "0.0",
              "1797693134862315708145274237317043567980705675258449965989174768031572607800"
              "2853876058955863276687817154045895351438246423432132688946418276846754670353"
              "7516986049910576551282076245490090389328944075868508455133942304583236903222"
              "9481658085593321233482747978262041447231687381771809192998812504040261841248"
              "58368.0"}));

// Doubles that are no singles are rounded from their own exact value, not
// from a nearby single, and an exact tie among them still goes away from zero.
INSTANTIATE_TEST_SUITE_P(
    Doubles, PatternFormat,
    ::testing::Values(Field{0.1, timePattern, "     00000.1   "},
                      // 0.15 is 0.1499999999999999944... as a double, 0.150000006 as a single.
                      Field{0.15, timePattern, "     00000.1   "},
                      Field{static_cast<double>(0.15F), timePattern, "     00000.2   "},
                      // 0.45 is 0.4500000000000000111... as a double, 0.449999988 as a single.
                      Field{0.45, timePattern, "     00000.5   "},
                      Field{static_cast<double>(0.45F), timePattern, "     00000.4   "},
                      Field{0.49999999999999994, intensityPattern, "     00000   "},
                      Field{2.5000000000000004, intensityPattern, "     00003   "},
                      Field{2.4999999999999996, intensityPattern, "     00002   "},
                      // Exact ties whose value needs more than a single's 24 bits.
                      Field{8388608.5, intensityPattern, "     8388609   "},
                      Field{8388610.5, intensityPattern, "     8388611   "},
                      Field{-8388608.5, intensityPattern, "     -8388609   "},
                      Field{8388608.25, timePattern, "     8388608.3   "},
                      Field{8388608.75, timePattern, "     8388608.8   "},
                      Field{4503599627370495.5, "0", "4503599627370496"}));

TEST(PatternFormat, CounterFieldFitsUpTo99AndWidensFrom100)
{
    for (int k = 1; k <= 32767; ++k) {
        const std::string digits = (k < 10 ? "0" : "") + std::to_string(k);
        ASSERT_EQ(patternFormat(k, counterPattern), "       " + digits + " ") << k;
    }
}

TEST(PatternFormat, RowOfTheTwoSampleExample)
{
    const auto row = [](int k, float x, float y, float model) {
        return concatenate(concatenate(concatenate(patternFormat(k, counterPattern),
                                                   patternFormat(x, timePattern)),
                                       patternFormat(y, intensityPattern)),
                           patternFormat(model, intensityPattern));
    };
    EXPECT_EQ(row(1, 0.0F, 1000.0F, 999.9998F), "       01      00000.0        01000        01000   ");
    EXPECT_EQ(row(2, 10.0F, 500.0F, 499.99997F), "       02      00010.0        00500        00500   ");
    EXPECT_EQ(row(1, 0.0F, 1000.0F, 999.9998F).size(), 51U);
    EXPECT_EQ(row(100, 0.0F, 1000.0F, 999.9998F).size(), 52U);
    EXPECT_EQ(row(1, 123456.0F, 1000.0F, 999.9998F).size(), 52U);
}

// ---------------------------------------------------------------------------
// Pattern format against a reference built from the exact decimal expansion
// that glibc's printf gives, rounded by hand: the next digit 5 or more goes
// away from zero. The reference lays the digits out by the rules of a
// pattern: "0" takes the next digit, "." is the point, every other character
// is copied, and the sign and any extra integer digits go before the first
// integer "0" (or the point, or at the end when there is neither).

// The decimal expansion of |v| as glibc's printf gives it, which is exact:
// every digit for a tiny value (1074 decimals hold any double); 60 decimals
// otherwise, which decide the rounding at the sixth decimal all the same: a
// double above 1e-10 either lies on a halfway point of that decimal or more
// than 1e-35 away from it, far beyond the last printed digit.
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

std::string referenceFormat(double v, std::string_view pattern)
{
    return referenceFormat(v, exactExpansion(v), pattern);
}

TEST(PatternFormatReference, ReferenceMatchesKnownFields)
{
    // The reference itself, on fields whose text is known.
    EXPECT_EQ(referenceFormat(-12.5, timePattern), "     -00012.5   ");
    EXPECT_EQ(referenceFormat(2.5, intensityPattern), "     00003   ");
    EXPECT_EQ(referenceFormat(0.15, timePattern), "     00000.1   ");
    EXPECT_EQ(referenceFormat(-0.04, timePattern), "     00000.0   ");
    EXPECT_EQ(referenceFormat(99999.95F, timePattern), "     100000.0   ");
    EXPECT_EQ(referenceFormat(123, counterPattern), "       123 ");
    EXPECT_EQ(referenceFormat(-1234.5, "0 0.0"), "-123 4.5");
    EXPECT_EQ(referenceFormat(7, "abc"), "abc7");
}

std::vector<double> sweepValues()
{
    std::vector<double> values;
    // Tenths and halves, as singles and as doubles, with their neighbours:
    // the near ties of the time and intensity fields.
    for (int k = 0; k <= 5'000; ++k) {
        for (const double v : {k / 10.0, k / 100.0, k + 0.5, k * 1.25}) {
            values.push_back(v);
            values.push_back(std::nextafter(v, 0.0));
            values.push_back(std::nextafter(v, 1e300));
            const auto single = static_cast<float>(v);
            values.push_back(single);
            values.push_back(std::nextafter(single, 0.0F));
            values.push_back(std::nextafter(single, 1e30F));
        }
    }
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-12.0, 40.0);
    for (int i = 0; i < 100'000; ++i) {
        const double v = std::pow(10.0, exponent(random));
        values.push_back(v);
        if (v < FLT_MAX)
            values.push_back(static_cast<float>(v));
    }
    // Singles around 2^31, where the short path ends.
    float below = 2147483648.0F;
    float above = 2147483648.0F;
    for (int i = 0; i < 200; ++i) {
        values.push_back(below);
        values.push_back(above);
        values.push_back(static_cast<double>(above) + 0.5);  // a tie, and no single
        below = std::nextafter(below, 0.0F);
        above = std::nextafter(above, 1e30F);
    }
    const std::size_t positive = values.size();
    for (std::size_t i = 0; i < positive; i += 3)
        values.push_back(-values[i]);
    return values;
}

TEST(PatternFormatReference, AgreesWithExactRoundingForManyValues)
{
    const std::vector<std::string> patterns{
        timePattern, intensityPattern, counterPattern, "0.00", "0.000", "0.0000", "0.00000",
        " 000. ",
        // Patterns of other shapes: literals between the zeros, a point
        // without zeros before or after it, no zeros at all, two points.
        "0 0.0", "[00]", "00,00", ".00", "0.", "x.0", "abc", "", "#0.0#", "0.0.0"};
    for (const double v : sweepValues()) {
        const std::string exact = exactExpansion(v);
        for (const std::string& pattern : patterns) {
            ASSERT_EQ(patternFormat(v, pattern), referenceFormat(v, exact, pattern))
                << "value " << std::hexfloat << v << " by \"" << pattern << "\"";
        }
    }
}

TEST(NumberPattern, AppendsFieldAfterFieldAsTheRowsAreBuilt)
{
    // One pattern object for all the rows, each field appended to the row
    // built so far.
    const NumberPattern counter(counterPattern);
    const NumberPattern time(timePattern);
    const NumberPattern intensity(intensityPattern);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> spread(-2000.0F, 200000.0F);
    for (int k = 1; k <= 20'000; ++k) {
        const float x = spread(random);
        const float y = std::fabs(spread(random)) / 3.0F;
        const float model = y * 0.99F;
        std::string row = "|";
        counter.append(row, k);
        time.append(row, x);
        intensity.append(row, y);
        intensity.append(row, model);
        ASSERT_EQ(row, "|" + referenceFormat(k, counterPattern) + referenceFormat(x, timePattern)
                           + referenceFormat(y, intensityPattern)
                           + referenceFormat(model, intensityPattern))
            << "row " << k;
    }
}

TEST(NumberPattern, AppendPatternFormatKeepsWhatStandsBefore)
{
    std::string out = "x(k) =";
    appendPatternFormat(out, -12.5, timePattern);
    EXPECT_EQ(out, "x(k) =     -00012.5   ");
    appendPatternFormat(out, 123456.0, "0");
    EXPECT_EQ(out, "x(k) =     -00012.5   123456");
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
