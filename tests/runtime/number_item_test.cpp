// One numeric item of a sample file: which texts are numbers, and their
// values as a single (correctly rounded) and as a 16-bit count.
#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>

#include "runtime/input_channel.h"
#include "runtime/number_item.h"
#include "runtime/run_time_error.h"
#include "tests/support/memory_streams.h"
#include "tests/support/run_time_error_of.h"

namespace decayfit {
namespace {

// Feeds texts character by character into a NumberItem and checks which are numbers and what value
// they have as a single or a 16-bit count. The same tables are also written as bytes of a file and
// read through InputChannel, so a case added to a shared table tests both ways of reading. A value
// out of range is an empty optional from the item; the channel turns it into an overflow for a
// single but into a type mismatch for a count. The table tests assert valid() before they ask for
// a value. Random decimals are compared with strtof besides.
NumberItem itemOf(const std::string& text)
{
    NumberItem item;
    for (const char c : text)
        item.add(c);
    return item;
}

std::string repeated(char c, std::size_t count)
{
    return std::string(count, c);
}

// Exact decimal expansions of points halfway between neighbouring singles.
const std::string halfAboveOne = "1.000000059604644775390625";  // 1 + 2^-24
// A tie between zero and the smallest subnormal, so it rounds to the even one, zero. The Rounding
// cases hold the same digits with the last raised by one, which must round up.
const std::string halfOfSmallestSubnormal =                     // 2^-150
    "7.00649232162408535461864791644958065640130970938257885878534141944895541342930300743319094"
    "181060791015625e-46";
// This is 2^128 - 2^103, kept as text because the point is to test the conversion from decimal
// digits.
const std::string halfAboveSingleMax =
    "340282356779733661637539395458142568448";  // FLT_MAX + half an ulp

// ---------------------------------------------------------------------------
// Which texts are numbers

class NumberText : public ::testing::TestWithParam<const char*> {};
// Its own class, apart from NumberText, because these texts also run through the input channel
// below.
class NotANumberText : public ::testing::TestWithParam<const char*> {};

TEST_P(NumberText, IsValid)
{
    EXPECT_TRUE(itemOf(GetParam()).valid());
}

TEST_P(NotANumberText, IsInvalid)
{
    const NumberItem item = itemOf(GetParam());
    EXPECT_FALSE(item.valid());
}

// The last text has a long run of zeros in its exponent: these must not count as a huge exponent,
// since the value is simply 1e1.
INSTANTIATE_TEST_SUITE_P(Forms, NumberText,
                         ::testing::Values("0", "5", "+5", "-5", ".5", "5.", "-.5", "+.5", "1e3",
                                           "1E-3", "1e+3", "1.e3", ".5e1", "007", "0.0",
                                           "1e0000000000000000000000001"));

// The same texts as items of a file: a type mismatch, whether read as a
// count or as a time, never a value made of their first characters.
TEST_P(NotANumberText, IsATypeMismatchInTheInputChannel)
{
    const std::string text = GetParam();
    // A line end follows the text, so the item is complete when the channel judges it.
    InputChannel counts = testing::inputFromBytes("input_ba.txt", text + "\r\n");
    const auto countError = testing::runTimeErrorOf([&] { counts.readInteger16(); });
    ASSERT_TRUE(countError);
    EXPECT_EQ(countError->code(), ErrorCode::TypeMismatch);
    // The message must quote the whole item, not just the part up to the character that spoiled
    // it.
    EXPECT_TRUE(testing::contains(countError->what(), "«" + text + "»")) << countError->what();

    // The second number is a good one, so that the mismatch can come from the first item alone.
    InputChannel times = testing::inputFromBytes("input_ba.txt", text + ",1\r\n");
    float x = 0;
    float y = 0;
    const auto timeError = testing::runTimeErrorOf([&] { times.readSingles(x, y); });
    ASSERT_TRUE(timeError);
    EXPECT_EQ(timeError->code(), ErrorCode::TypeMismatch);
    EXPECT_TRUE(testing::contains(timeError->what(), "«" + text + "»")) << timeError->what();
}

INSTANTIATE_TEST_SUITE_P(Forms, NotANumberText,
                         ::testing::Values("+", "-", ".", "+.", "-.", "e5", ".e5", "1e", "1e+",
                                           "1e-", "5e", "5.e", "abc", "inf", "-inf", "nan",
                                           "infinity", "0x10", "1.2.3", "1e3.5", "1e3e4", "--5",
                                           "+-5", "-+5", "++5", "5-", "5+", "1-2", "1+2", "1e5-",
                                           "1d3", "١", "5.5.", "e", "E"));

// Texts holding a separator are never one item of a file: for the item alone.
class NotANumberItemText : public ::testing::TestWithParam<const char*> {};

// These texts go to the item directly. In a file the channel would split "1,5" at the comma, so
// there is no channel test for this list.
TEST_P(NotANumberItemText, IsInvalid)
{
    EXPECT_FALSE(itemOf(GetParam()).valid());
}

INSTANTIATE_TEST_SUITE_P(Forms, NotANumberItemText,
                         ::testing::Values("", "1,5", " 5", "5 ", "5\t", "5\r", "5\n"));

// ---------------------------------------------------------------------------
// The value as a single

struct SingleCase {
    std::string text;
    std::optional<float> expected;  // nullopt: beyond the single range
};

// Some items have over 100,000 digits, so the report shows the first 60 characters.
void PrintTo(const SingleCase& c, std::ostream* os)
{
    *os << (c.text.size() > 60 ? c.text.substr(0, 60) + "..." : c.text);
}

class SingleValue : public ::testing::TestWithParam<SingleCase> {};

TEST_P(SingleValue, IsTheNearestSingle)
{
    const NumberItem item = itemOf(GetParam().text);
    ASSERT_TRUE(item.valid());
    const std::optional<float> value = item.toSingle();
    const std::optional<float> expected = GetParam().expected;
    // Asserted first, so that the value is not read from an empty optional when one side has none.
    ASSERT_EQ(value.has_value(), expected.has_value());
    if (expected) {
        EXPECT_EQ(*value, *expected);
        // -0.0 equals 0.0 in a comparison, so the sign of a zero needs a check of its own.
        EXPECT_EQ(std::signbit(*value), std::signbit(*expected));
    }
}

// The input channel has a short way for plain items of its own: it must
// give the same values and the same range errors.
TEST_P(SingleValue, IsReadSoByTheInputChannel)
{
    const std::optional<float> expected = GetParam().expected;
    InputChannel channel = testing::inputFromBytes("input_ba.txt", GetParam().text + ",1\r\n");
    float x = 0;
    float y = 0;
    // No expected value means that the item is well formed but too large for a single, which the
    // channel reports as an overflow and not as a type mismatch.
    if (!expected) {
        const auto error = testing::runTimeErrorOf([&] { channel.readSingles(x, y); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ErrorCode::Overflow);
        return;
    }
    channel.readSingles(x, y);
    EXPECT_EQ(x, *expected);
    EXPECT_EQ(std::signbit(x), std::signbit(*expected));
    // The second item must arrive unharmed: reading the first has to stop at its comma, however
    // long it was.
    EXPECT_EQ(y, 1.0F);
}

// One value in several spellings: signs, a point at either end, both cases of the exponent letter
// and leading zeros, also in the exponent.
INSTANTIATE_TEST_SUITE_P(Spellings, SingleValue,
                         ::testing::Values(SingleCase{"0", 0.0F}, SingleCase{"-0", -0.0F},
                                           SingleCase{"5", 5.0F}, SingleCase{"+5", 5.0F},
                                           SingleCase{"-5", -5.0F}, SingleCase{".5", 0.5F},
                                           SingleCase{"5.", 5.0F}, SingleCase{"-.5", -0.5F},
                                           SingleCase{"1e3", 1000.0F}, SingleCase{"1E-3", 0.001F},
                                           SingleCase{"1e+3", 1000.0F}, SingleCase{"1.e3", 1000.0F},
                                           SingleCase{"007", 7.0F}, SingleCase{"2.50e-1", 0.25F},
                                           SingleCase{"0.1", 0.1F}, SingleCase{"-0.1", -0.1F},
                                           SingleCase{"123456.7", 123456.7F},
                                           SingleCase{"1e0000000000000000000000003", 1000.0F}));

// Singles from 2^24 on are 2 apart, which makes odd numbers ties. 16777217 goes down to 16777216
// and 16777219 up to 16777220, the even choice each time, and one more digit far behind the point
// turns the first into 16777218. Going through a double would lose that digit. A zero mantissa
// stays zero even with an exponent that alone would overflow.
INSTANTIATE_TEST_SUITE_P(
    Rounding, SingleValue,
    ::testing::Values(
        // Halfway between two singles: ties to even, anything above goes up.
        SingleCase{halfAboveOne, 1.0F},
        SingleCase{"1.000000059604644775390626", std::nextafter(1.0F, 2.0F)},
        SingleCase{"1.0000000596046447753906249999", 1.0F}, SingleCase{"16777217", 16777216.0F},
        SingleCase{"16777219", 16777220.0F}, SingleCase{"16777217.000000000000000001", 16777218.0F},
        SingleCase{"-16777217.000000000000000001", -16777218.0F},
        // The top of the range: FLT_MAX + half an ulp is a tie that rounds to infinity.
        SingleCase{"3.4028235e38", FLT_MAX}, SingleCase{"-3.4028235e38", -FLT_MAX},
        SingleCase{"340282356779733661637539395458142568447.999", FLT_MAX},
        SingleCase{halfAboveSingleMax, std::nullopt},
        SingleCase{"-" + halfAboveSingleMax, std::nullopt}, SingleCase{"3.5e38", std::nullopt},
        SingleCase{"-3.5e38", std::nullopt}, SingleCase{"1e39", std::nullopt},
        SingleCase{"1e99999999999999999999", std::nullopt},
        // The bottom: subnormals, then zero with its sign. Underflow is no error.
        SingleCase{"1e-40", 1e-40F}, SingleCase{"-1e-40", -1e-40F},
        SingleCase{"1.5e-45", std::numeric_limits<float>::denorm_min()},
        SingleCase{halfOfSmallestSubnormal, 0.0F},
        SingleCase{"7.0064923216240853546186479164495806564013097093825788587853414194489554134293"
                   "0300743319094181060791015626e-46",
                   std::numeric_limits<float>::denorm_min()},
        SingleCase{"1e-46", 0.0F}, SingleCase{"1e-60", 0.0F}, SingleCase{"-1e-60", -0.0F},
        SingleCase{"1e-99999999999999999999", 0.0F}, SingleCase{"0e99999999999999999999", 0.0F}));

// Items of many digits keep their exact value: leading zeros, long tails
// whose last digit decides a tie, and exponents that undo a long run of zeros.
INSTANTIATE_TEST_SUITE_P(
    ManyDigits, SingleValue,
    ::testing::Values(
        SingleCase{repeated('0', 100'000) + "5", 5.0F},
        SingleCase{"-" + repeated('0', 100'000) + "5", -5.0F},
        SingleCase{"1." + repeated('0', 9'998) + "1", 1.0F},
        SingleCase{halfAboveOne + repeated('0', 10'000), 1.0F},
        SingleCase{halfAboveOne + repeated('0', 10'000) + "1", std::nextafter(1.0F, 2.0F)},
        SingleCase{"0." + repeated('0', 100'000) + "1e100005", 10000.0F},
        SingleCase{"1" + repeated('0', 100'000) + "e-100000", 1.0F},
        SingleCase{"1" + repeated('0', 100'000) + "e-99962", 1e38F},
        SingleCase{"1" + repeated('0', 100'000) + "e-99961", std::nullopt},
        SingleCase{"3" + repeated('0', 38) + repeated('0', 2'000) + "e-2000", 3e38F},
        SingleCase{"16777217" + repeated('0', 5'000) + "e-5000", 16777216.0F},
        SingleCase{"16777217." + repeated('0', 5'000) + "1", 16777218.0F},
        SingleCase{repeated('9', 2'000) + "e-1962", 1e38F},  // 1e38 less a dropped tail
        SingleCase{repeated('9', 2'000) + "e-1961", std::nullopt},
        SingleCase{"0." + repeated('0', 45)
                       + "7006492321624085354618647916449580656401309709382578858"
                         "78534141944895541342930300743319094181060791015625"
                       + repeated('0', 3'000) + "1",
                   std::numeric_limits<float>::denorm_min()}));

TEST(SingleValue, AgreesWithStrtofOnRandomDecimals)
{
    // glibc's strtof rounds correctly: random mantissas of 1 to 40 digits,
    // with or without a point, over the whole single range and past it.
    std::mt19937 random(42);
    std::uniform_int_distribution<int> digitCount(1, 40);
    std::uniform_int_distribution<int> digit(0, 9);
    // Together with up to 40 digits this reaches well past both ends of the single range, so
    // infinities and zeros occur as well.
    std::uniform_int_distribution<int> exponent(-70, 45);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int i = 0; i < 200'000; ++i) {
        std::string text = coin(random) ? "-" : "";
        const int count = digitCount(random);
        // -1 means no point. Otherwise the point stands before digit pointAt, from 0, as in ".5",
        // up to count, as in "5.", so the distribution depends on the count and is made anew.
        const int pointAt =
            coin(random) ? -1 : std::uniform_int_distribution<int>(0, count)(random);
        for (int d = 0; d < count; ++d) {
            if (d == pointAt)
                text += '.';
            text += static_cast<char>('0' + digit(random));
        }
        // The loop ends at count - 1 and cannot place a point after the last digit, so that is
        // done here.
        if (pointAt == count)
            text += '.';
        if (coin(random))
            text += "e" + std::to_string(exponent(random));
        const float expected = std::strtof(text.c_str(), nullptr);
        const std::optional<float> value = itemOf(text).toSingle();
        // strtof returns infinity for a value beyond the range, where toSingle returns nothing.
        if (std::isinf(expected)) {
            ASSERT_FALSE(value.has_value()) << text;
        } else {
            ASSERT_TRUE(value.has_value()) << text;
            ASSERT_EQ(*value, expected) << text;
            ASSERT_EQ(std::signbit(*value), std::signbit(expected)) << text;
        }
    }
}

// ---------------------------------------------------------------------------
// The value as a 16-bit count

struct CountCase {
    // What counts is the value and not the spelling: "2.0" and "0.5e1" are whole numbers, "2.5" is
    // not.
    std::string text;
    std::optional<std::int16_t> expected;  // nullopt: no whole number in -32768..32767
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << (c.text.size() > 60 ? c.text.substr(0, 60) + "..." : c.text);
}

class CountValue : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountValue, IsTheWholeNumberOrNothing)
{
    const NumberItem item = itemOf(GetParam().text);
    ASSERT_TRUE(item.valid());
    // Two optionals are compared, so two empty ones are equal and no separate branch is needed.
    EXPECT_EQ(item.toInteger16(), GetParam().expected);
}

TEST_P(CountValue, IsReadSoByTheInputChannel)
{
    InputChannel channel = testing::inputFromBytes("input_ba.txt", GetParam().text + "\r\n");
    if (!GetParam().expected) {
        const auto error = testing::runTimeErrorOf([&] { channel.readInteger16(); });
        ASSERT_TRUE(error);
        // A count has one error for both reasons: "2.5" is not whole and "32768" is too large, and
        // both are a type mismatch.
        EXPECT_EQ(error->code(), ErrorCode::TypeMismatch);
        return;
    }
    EXPECT_EQ(channel.readInteger16(), *GetParam().expected);
}

// The exponent has to be applied before judging. In "3276.7e1" it takes up the fraction and gives
// 32767, in "251e-1" it creates one, 25.1. The digits of "100000e-1" alone exceed the range, but
// the value 10000 fits.
INSTANTIATE_TEST_SUITE_P(
    Values, CountValue,
    ::testing::Values(CountCase{"0", 0}, CountCase{"-0", 0}, CountCase{"0.0", 0},
                      CountCase{"+7", 7}, CountCase{"2", 2}, CountCase{"2.0", 2},
                      CountCase{"2.", 2}, CountCase{"32767", 32767}, CountCase{"-32768", -32768},
                      CountCase{"00032767", 32767}, CountCase{"3276.7e1", 32767},
                      CountCase{"1e4", 10000}, CountCase{"0.5e1", 5}, CountCase{"250e-1", 25},
                      CountCase{"100000e-1", 10000}, CountCase{"2.50e1", 25}, CountCase{"-1", -1},
                      CountCase{"32768", std::nullopt}, CountCase{"-32769", std::nullopt},
                      CountCase{"40000", std::nullopt}, CountCase{"1e5", std::nullopt},
                      CountCase{"99999999999999999999", std::nullopt},
                      CountCase{"2.5", std::nullopt}, CountCase{"0.5", std::nullopt},
                      CountCase{"251e-1", std::nullopt}, CountCase{"1e-1", std::nullopt},
                      CountCase{"32767.5", std::nullopt},
                      CountCase{"1e99999999999999999999", std::nullopt}));

// The number of digits says nothing about the size: a 1 with 100,000 zeros and e-99996 is 10^4 and
// fits, with e-99995 it is 10^5 and does not. In the last case the 1 stands in place 10,001 behind
// the point, and the exponent brings it to exactly 1. A nonzero digit after 10,000 zeros still
// makes a number not whole, so a long tail cannot be ignored.
INSTANTIATE_TEST_SUITE_P(
    ManyDigits, CountValue,
    ::testing::Values(CountCase{repeated('0', 100'000) + "5", 5},
                      CountCase{"1" + repeated('0', 100'000) + "e-99996", 10000},
                      CountCase{"1" + repeated('0', 100'000) + "e-99995", std::nullopt},
                      CountCase{"12" + repeated('0', 1'000) + "e-1000", 12},
                      CountCase{"1" + repeated('0', 1'000), std::nullopt},
                      CountCase{"2." + repeated('0', 10'000), 2},
                      CountCase{"2." + repeated('0', 10'000) + "1", std::nullopt},
                      CountCase{"0." + repeated('0', 10'000) + "1e10001", 1}));

}  // namespace
}  // namespace decayfit
