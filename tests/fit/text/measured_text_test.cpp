/*
 * Checks how numbers are turned into text for the reader: a value alone, a value with its error,
 * an interval's end rounded like its estimate, R squared, and the superscript digits of exponents.
 * The error, where usable, sets the decimal place; otherwise the value falls back to five
 * significant digits. Numbers that are large or small as shown move to a power of ten. Each table
 * of cases pairs a boundary of these rules with the exact UTF-8 text expected, so a change of
 * rounding, of signs or of symbols shows up here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

#include "fit/text/measured_text.h"

using namespace decayfit;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Shared by the FormatValue and FormatRSquared suites, which round by different rules.
struct ValueCase {
    const char* name;
    double value;
    const char* text;
};

void PrintTo(const ValueCase& c, std::ostream* os)
{
    *os << c.name;
}

class FormatValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FormatValue, ShowsFiveSignificantDigits)
{
    EXPECT_EQ(formatValue(GetParam().value), GetParam().text);
}

// Rounding comes before the choice of form: 999996 becomes 1.0000·10⁶ at five digits and takes the
// exponent, while 999994 stays below a million and keeps all its integer digits, not 999990.
// Trailing zeros go, so 9.99996 rounds to 10.000 and shows as 10. At the low end 0.00123456 is
// still written plainly, 0.000987654 is not.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatValue,
    ::testing::Values(
        ValueCase{"thousands", 3201.4567, "3201.5"}, ValueCase{"tens", 83.0213, "83.021"},
        ValueCase{"trailing_zeros_dropped", 83.02, "83.02"}, ValueCase{"whole", 40000.0, "40000"},
        ValueCase{"rounds_up_a_decade", 9.99996, "10"}, ValueCase{"negative", -2499.84, "-2499.8"},
        ValueCase{"small", 0.00123456, "0.0012346"},
        ValueCase{"whole_number_in_full", 999994.0, "999994"},
        ValueCase{"rounds_into_exponent", 999996.0, "1·10⁶"},
        ValueCase{"million", 1234567.0, "1.2346·10⁶"},
        ValueCase{"below_thousandth", 0.000987654, "9.8765·10⁻⁴"},
        ValueCase{"huge", 6.02214e23, "6.0221·10²³"}, ValueCase{"zero", 0.0, "0"},
        ValueCase{"negative_zero", -0.0, "0"}, ValueCase{"infinite", infinity, "не определено"},
        ValueCase{"not_a_number", notANumber, "не определено"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MeasuredCase {
    const char* name;
    double value;
    // Absent, negative and non-finite errors all leave the value alone; zero is a usable error and
    // is shown.
    std::optional<double> error;
    const char* text;
};

void PrintTo(const MeasuredCase& c, std::ostream* os)
{
    *os << c.name;
}

class FormatMeasured : public ::testing::TestWithParam<MeasuredCase> {};

TEST_P(FormatMeasured, RoundsToTheErrorsSecondDigit)
{
    const MeasuredCase& c = GetParam();
    EXPECT_EQ(formatMeasured(c.value, c.error), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatMeasured,
    ::testing::Values(
        MeasuredCase{"hundredths", 83.0213, 0.0512, "83.021 ± 0.051"},
        MeasuredCase{"tenths", 2499.84, 1.26, "2499.8 ± 1.3"},
        MeasuredCase{"error_rounds_up_a_decade", 9.9612, 0.0996, "9.96 ± 0.10"},
        MeasuredCase{"error_of_tens", 12345.6, 123.0, "12350 ± 120"},
        MeasuredCase{"error_of_ones", 12345.6, 12.3, "12346 ± 12"},
        MeasuredCase{"error_larger_than_value", 4.0, 120.0, "0 ± 120"},
        MeasuredCase{"negative_half_life", -2499.84, 1.26, "-2499.8 ± 1.3"},
        MeasuredCase{"negative_rounds_to_zero", -0.004, 0.51, "0.00 ± 0.51"},
        MeasuredCase{"common_exponent", 1234567.0, 1234.0, "(1.2346 ± 0.0012)·10⁶"},
        MeasuredCase{"error_sets_exponent", 3.0, 2.5e6, "(0.0 ± 2.5)·10⁶"},
        MeasuredCase{"small_common_exponent", 0.000123456, 0.0000012, "(1.235 ± 0.012)·10⁻⁴"},
        MeasuredCase{"zero_value", 0.0, 0.037, "0.000 ± 0.037"},
        MeasuredCase{"zero_error", 83.0213, 0.0, "83.021 ± 0"},
        MeasuredCase{"ten_digits_of_value", 83.02134567, 0.000000123, "83.02134567 ± 0.00000012"},
        MeasuredCase{"eleven_digits_of_value", 83.02134567, 0.0000000123, "83.021 ± 1.2·10⁻⁸"},
        MeasuredCase{"error_far_below_value", 83.0213, 1.234e-300, "83.021 ± 1.2·10⁻³⁰⁰"},
        MeasuredCase{"smallest_error", 83.0213, 4.9e-324, "83.021 ± 4.9·10⁻³²⁴"},
        // More places than a double has digits: rounded at its 17th.
        MeasuredCase{"value_far_above_its_error", 1e300, 1e-300, "1·10³⁰⁰ ± 1·10⁻³⁰⁰"},
        MeasuredCase{"error_unknown", 83.0213, std::nullopt, "83.021"},
        MeasuredCase{"error_negative", 83.0213, -1.0, "83.021"},
        MeasuredCase{"error_not_finite", 83.0213, infinity, "83.021"},
        MeasuredCase{"error_not_a_number", 83.0213, notANumber, "83.021"},
        MeasuredCase{"value_not_finite", infinity, 1.0, "не определено"},
        // The value as shown decides the power of ten, and a mantissa lies in [1, 10).
        MeasuredCase{"below_million_as_shown", 999997.0, 24.0, "999997 ± 24"},
        MeasuredCase{"rounds_up_to_million", 999999.7, 24.0, "(1.000000 ± 0.000024)·10⁶"},
        MeasuredCase{"mantissa_near_ten", 9999996.0, 24.0, "(9.999996 ± 0.000024)·10⁶"},
        MeasuredCase{"small_rounds_up_a_decade", 0.000099996, 0.00000012, "(1.0000 ± 0.0012)·10⁻⁴"},
        MeasuredCase{"half_life_of_16384_samples", 4095.4137, 0.2114, "4095.41 ± 0.21"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PlaceCase {
    const char* name;
    double value;
    // Used for its place only; the error itself does not appear in the text.
    std::optional<double> error;
    const char* text;
};

void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class FormatAtPlaceOf : public ::testing::TestWithParam<PlaceCase> {};

// An interval's ends to the place of its estimate's error.
TEST_P(FormatAtPlaceOf, RoundsToTheErrorsSecondDigit)
{
    // Unlike formatMeasured, a zero error here gives no place to round to, and the value is shown
    // by five digits with trailing zeros dropped: 4095.
    const PlaceCase& c = GetParam();
    EXPECT_EQ(formatAtPlaceOf(c.value, c.error), c.text);
}

// An error of 130 has its second digit in the tens, so -52.24 becomes -50 and 162.04 becomes 160.
// Zeros down to that place are kept, as in 4095.00, and a value rounded to zero loses its minus.
// An exponent is the value's own: 1232212 goes to hundreds, 1232200, then to 1.2322·10⁶.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatAtPlaceOf,
    ::testing::Values(PlaceCase{"hundredths", 4095.00312, 0.21, "4095.00"},
                      PlaceCase{"trailing_zero_kept", 4095.8249, 0.21, "4095.82"},
                      PlaceCase{"lower_ray_to_tens", -52.24, 130.0, "-50"},
                      PlaceCase{"upper_ray_to_tens", 162.04, 130.0, "160"},
                      PlaceCase{"exponent_of_its_own", 1232212.0, 1200.0, "1.2322·10⁶"},
                      PlaceCase{"small_exponent", 0.000123456, 0.0000012, "1.235·10⁻⁴"},
                      PlaceCase{"rounds_to_zero", -0.004, 0.51, "0.00"},
                      PlaceCase{"error_unknown", 4095.00312, std::nullopt, "4095"},
                      PlaceCase{"error_zero", 4095.00312, 0.0, "4095"},
                      PlaceCase{"end_infinite", infinity, 0.21, "не определено"}),
    [](const auto& info) { return std::string(info.param.name); });

class FormatRSquared : public ::testing::TestWithParam<ValueCase> {};

TEST_P(FormatRSquared, TellsItFromOne)
{
    EXPECT_EQ(formatRSquared(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, FormatRSquared,
                         ::testing::Values(ValueCase{"close_to_one", 0.99999938, "0.99999938"},
                                           ValueCase{"two_digits_of_the_rest", 0.951234, "0.951"},
                                           ValueCase{"rest_rounds_up_a_decade", 0.99004, "0.990"},
                                           ValueCase{"poor", 0.3, "0.30"},
                                           ValueCase{"one", 1.0, "1"},
                                           ValueCase{"zero", 0.0, "0.0"},
                                           ValueCase{"not_a_number", notANumber, "не определено"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The digits ¹²³ lie in another Unicode block than the other superscripts and take two bytes in
// UTF-8 instead of three, so they cannot be computed from one base; 1234567890 covers all ten.
TEST(SuperscriptNumber, WritesEveryDigitAndTheSign)
{
    EXPECT_EQ(superscriptNumber(0), "⁰");
    EXPECT_EQ(superscriptNumber(6), "⁶");
    EXPECT_EQ(superscriptNumber(-12), "⁻¹²");
    EXPECT_EQ(superscriptNumber(1234567890), "¹²³⁴⁵⁶⁷⁸⁹⁰");
    // The magnitude 2147483648 does not fit an int, so the sign cannot be removed by negating the
    // argument in its own type.
    EXPECT_EQ(superscriptNumber(std::numeric_limits<int>::min()), "⁻²¹⁴⁷⁴⁸³⁶⁴⁸");
}

}  // namespace
