// The intensity axis' range and labelled ticks, for sample ranges from a
// fraction of a decade to dozens of decades.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "fit/text/measured_text.h"
#include "plot/intensity_scale.h"

using namespace decayfit;

namespace {

// A range of sample intensities, both ends above zero because the scale is logarithmic. The ends
// may be equal.
struct RangeCase {
    const char* name;
    double low;
    double high;
    int ticksWithinData;  // labelled ticks at least this many between low and high
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The label read back as a number: digits, a point and blanks, or beyond
// fifteen digits a mantissa times a power of ten ("2·10¹⁸").
double valueOf(const std::string& label)
{
    const auto& superscripts = superscriptDigits;
    std::string plain;
    std::size_t k = 0;
    for (; k < label.size(); ++k) {
        // Blanks only group digits: "10 000" is read as 10000.
        if (label[k] == ' ')
            continue;
        // Four bytes, as the raised dot takes two in UTF-8. Past them only the exponent is left.
        if (label.compare(k, 4, "·10") == 0) {
            k += 4;
            break;
        }
        const char c = label[k];
        EXPECT_TRUE((c >= '0' && c <= '9') || c == '.') << "not a plain number: " << label;
        plain += c;
    }
    // A label without a power of ten keeps this, so "1200" is converted as "1200e0".
    std::string exponent = "0";
    if (k < label.size()) {
        exponent.clear();
        // Each pass takes one superscript sign. They differ in their number of bytes, so k moves
        // by the size of the one matched.
        while (k < label.size()) {
            if (label.compare(k, superscriptMinus.size(), superscriptMinus) == 0) {
                exponent += '-';
                k += superscriptMinus.size();
                continue;
            }
            int digit = 0;
            // Stops at 10 when no digit matches.
            while (digit < 10
                   && label.compare(k, superscripts[digit].size(), superscripts[digit]) != 0)
                ++digit;
            EXPECT_LT(digit, 10) << "not a power of ten: " << label;
            // Returns before index 10 could be used on the table; the zero then fails the caller's
            // comparison with a positive tick as well.
            if (digit == 10)
                return 0.0;
            exponent += static_cast<char>('0' + digit);
            k += superscripts[digit].size();
        }
    }
    // "2.5·10⁻¹¹" arrives here as "2.5e-11".
    return std::stod(plain + "e" + exponent);
}

// Holds no application, since the scale is computed without drawing.
class IntensityScales : public ::testing::TestWithParam<RangeCase> {};

TEST_P(IntensityScales, HoldTheDataWithRoundLabelledTicks)
{
    const RangeCase& c = GetParam();
    // The share of the axis' length, in decades, to be kept free at each end.
    constexpr double pad = 0.02;
    const IntensityScale scale = intensityScale(c.low, c.high, pad);
    // Five with the two ends, which are ticks themselves, hence three inside.
    ASSERT_GE(scale.ticks.size(), 5U) << "fewer than three ticks inside";
    EXPECT_EQ(scale.ticks.front().value, scale.low);
    EXPECT_EQ(scale.ticks.back().value, scale.high);
    // The data inside, a pad of the axis' length from either end.
    const double length = std::log10(scale.high) - std::log10(scale.low);
    // On an axis from 100 to 1000 the length is 1, so the lowest sample must be at least 10^2.02,
    // about 104.7. The factor allows for rounding.
    EXPECT_GE(std::log10(c.low) - std::log10(scale.low), pad * length * (1 - 1e-9));
    EXPECT_GE(std::log10(scale.high) - std::log10(c.high), pad * length * (1 - 1e-9));
    int withinData = 0;
    for (std::size_t k = 0; k < scale.ticks.size(); ++k) {
        const AxisTick& tick = scale.ticks[k];
        EXPECT_NEAR(valueOf(tick.label), tick.value, 1e-9 * tick.value) << tick.label;
        // Rules out forms such as "1e+06".
        EXPECT_EQ(tick.label.find('e'), std::string::npos) << tick.label;
        if (k > 0) {
            // Apart enough to be read, in order.
            EXPECT_GE(std::log10(tick.value / scale.ticks[k - 1].value), 0.1 * length * (1 - 1e-9))
                << tick.label;
        }
        withinData += tick.value >= c.low && tick.value <= c.high ? 1 : 0;
    }
    EXPECT_GE(withinData, c.ticksWithinData);
    // Not much more than the data: a decade beyond it, and a few more where
    // the ticks are decades apart.
    const double span = std::log10(c.high) - std::log10(c.low);
    // A single value has a span of 0, so its axis must be shorter than a decade; twelve_decades,
    // with a span of about 11.8, may take up to 18.7.
    EXPECT_LT(length, 1.5 * span + 1.0 + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Ranges, IntensityScales,
                         ::testing::Values(RangeCase{"from_1212_to_1541", 1212.0, 1541.0, 3},
                                           RangeCase{"one_value", 500.0, 500.0, 0},
                                           RangeCase{"sample_file", 376.0, 3270.0, 3},
                                           RangeCase{"three_decades", 6.8, 1030.0, 3},
                                           RangeCase{"below_one", 0.0011, 0.0042, 2},
                                           RangeCase{"millions", 2.9e7, 8.7e7, 2},
                                           RangeCase{"just_under_a_decade", 101.0, 999.0, 2},
                                           RangeCase{"twelve_decades", 3e-5, 2e7, 3},
                                           RangeCase{"sixty_decades", 1e-30, 1e30, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

// The number is digits times ten to the exponent: 15 and -1 make 1.5.
struct NumberCase {
    const char* name;
    long long digits;
    int exponent;
    const char* text;
};

void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlainNumbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(PlainNumbers, AreWrittenInFull)
{
    EXPECT_EQ(plainNumber(GetParam().digits, GetParam().exponent), GetParam().text);
}

// Grouping starts at five digits, so 1200 stays whole and 10 000 is split, and a number with a
// fraction is not grouped at all. Zeros at the end of a fraction are dropped. The last two cases
// are long enough to be written with a power of ten, with the point moved behind the first digit:
// 25 and -12 become 2.5·10⁻¹¹.
INSTANTIATE_TEST_SUITE_P(
    Numbers, PlainNumbers,
    ::testing::Values(
        NumberCase{"hundred", 1, 2, "100"}, NumberCase{"four_digits_ungrouped", 12, 2, "1200"},
        NumberCase{"ten_thousand", 1, 4, "10 000"}, NumberCase{"million", 1, 6, "1 000 000"},
        NumberCase{"grouped_digits", 12345, 0, "12 345"}, NumberCase{"fraction", 15, -1, "1.5"},
        NumberCase{"thousandths", 5, -3, "0.005"},
        NumberCase{"trailing_zeros_of_a_fraction", 1500, -3, "1.5"},
        NumberCase{"fraction_ungrouped", 123456, -2, "1234.56"},
        NumberCase{"huge", 2, 18, "2·10¹⁸"}, NumberCase{"tiny", 25, -12, "2.5·10⁻¹¹"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
