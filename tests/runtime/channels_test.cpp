// File channels: reading the free-format items of a sample file, and writing
// report lines in Windows-1251 with CR LF, safely on disk once flushed.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "runtime/input_channel.h"
#include "runtime/output_channel.h"
#include "runtime/run_time_error.h"
#include "tests/support/memory_streams.h"
#include "tests/support/run_time_error_of.h"
#include "tests/support/scratch_folder.h"

namespace decayfit {
namespace {

using namespace std::string_literals;
using testing::bytesOnDisk;
using testing::contains;
using testing::inputFromBytes;
using testing::outputToMemory;
using testing::runTimeErrorOf;
using testing::ScratchFolder;
using testing::SinkRecord;

// The tests below size their long items, padding and read limits from this constant, so that they
// stay tied to the channel's own read size.
constexpr std::size_t chunkSize = InputChannel::chunkSize;

// The defaulted comparison uses == on the floats, so it asks for the exact single and not for a
// near one, and it takes 0 and -0 as equal. The count is compared too, not just the pairs.
struct Samples {
    std::int16_t n = 0;
    std::vector<std::pair<float, float>> pairs;
    bool operator==(const Samples&) const = default;
};

// GoogleTest finds this through argument-dependent lookup when a comparison fails, so it has to
// stay in the same namespace as the type it prints.
void PrintTo(const Samples& s, std::ostream* os)
{
    *os << "n=" << s.n << ":";
    for (const auto& [x, y] : s.pairs)
        *os << " (" << x << ", " << y << ")";
}

// What a calculation run reads: the count, then that many pairs.
Samples readSamples(InputChannel& channel)
{
    Samples s;
    s.n = channel.readInteger16();
    // The count goes first and alone decides how many pairs follow. With a count of 0 or below the
    // loop does not run and nothing more is read; with 3 it makes three calls of two items. The
    // index is an int, so it can step past 32767 and end the loop.
    for (int k = 1; k <= s.n; ++k) {
        float x = 0;
        float y = 0;
        channel.readSingles(x, y);
        s.pairs.emplace_back(x, y);
    }
    return s;
}

// ---------------------------------------------------------------------------
// One set of items, laid out in many ways

struct Layout {
    // The name becomes the end of the test's name, so it must be unique within its suite and hold
    // letters, digits and underscores only, as GoogleTest demands. The same goes for the case
    // names of the other tables.
    const char* name;
    std::string bytes;
};

// The values 0, 1000, 10, 500, 20.5 and 250 are exactly representable as singles, so the layouts
// can be compared with == whatever way a number is spelled.
const Samples threeSamples{3, {{0.0F, 1000.0F}, {10.0F, 500.0F}, {20.5F, 250.0F}}};

void PrintTo(const Layout& layout, std::ostream* os)
{
    *os << layout.name;
}

// Each layout is read in three ways: from memory, from memory in small pieces and from a file. A
// new layout in the table gets all three without further code.
class SameItems : public ::testing::TestWithParam<Layout> {};

TEST_P(SameItems, ReadTheSameFromMemory)
{
    InputChannel channel = inputFromBytes("input_ba.txt", GetParam().bytes);
    EXPECT_EQ(readSamples(channel), threeSamples);
    // One count and three pairs make 1 + 2 * 3 = 7 items. The figure holds as well for the layout
    // that has more text after the third pair, so items that were not asked for must not be
    // counted.
    EXPECT_EQ(channel.itemsRead(), 7);
}

TEST_P(SameItems, ReadTheSameInPieces)
{
    // As a pipe may: a short read is not the end of the file.
    InputChannel channel = inputFromBytes("input_ba.txt", GetParam().bytes, 1);
    // With one byte to a piece, the CR and LF of a line end and the three bytes of a byte order
    // mark come in separate reads, so the channel has to carry its state from one read to the
    // next.
    EXPECT_EQ(readSamples(channel), threeSamples);
}

TEST_P(SameItems, ReadTheSameFromAFile)
{
    // The folder is declared before the channel, so it is destroyed after the channel that has a
    // file open in it.
    const ScratchFolder folder;
    InputChannel channel(folder.write("input_ba.txt", GetParam().bytes));
    EXPECT_EQ(readSamples(channel), threeSamples);
}

// The table fixes what separates items: a comma, a run of blanks or a line end, with blanks
// allowed around the comma. A comma right before a line end makes one separator with it and no
// empty item. Text after the last wanted item is not looked at, even where it is no number. The
// byte order mark stands in a literal of its own because a hex escape takes in every hex digit
// after it, and "\xBF3" would be one escape.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SameItems,
    ::testing::Values(
        Layout{"PairPerLineCrLf", "3\r\n0,1000\r\n10,500\r\n20.5,250\r\n"},
        Layout{"PairPerLineLf", "3\n0,1000\n10,500\n20.5,250\n"},
        Layout{"NoFinalLineEnd", "3\r\n0,1000\r\n10,500\r\n20.5,250"},
        Layout{"ValuePerLine", "3\n0\n1000\n10\n500\n20.5\n250\n"},
        Layout{"OneLineCommas", "3,0,1000,10,500,20.5,250"},
        Layout{"OneLineBlanks", "3 0 1000 10 500 20.5 250"},
        Layout{"Tabs", "3\t0\t1000\n10\t500\n20.5\t\t250\n"},
        Layout{"SeveralPairsPerLine", "3\n0,1000 10,500\n20.5,250\n"},
        Layout{"CountOnThePairsLine", "3,0,1000\r\n10,500,20.5,250\r\n"},
        Layout{"BlankLines", "\n\n3\n\n0,1000\n\r\n\n10,500\n \t \n20.5,250\n\n\n"},
        Layout{"TrailingCommaAtLineEnd", "3,\n0,1000,\n10,500,\r\n20.5,250,\r\n"},
        Layout{"BlanksAroundCommas", "  3 , 0 ,1000, 10\t,\t500 ,20.5,  250  "},
        Layout{"TrailingBlanksBeforeCrLf", "3  \r\n0, 1000 \t\r\n10 ,500\r\n20.5 , 250 \r\n"},
        Layout{"MixedLineEnds", "3\r\n0,1000\n10,500\r\n20.5,250\n"},
        Layout{"ByteOrderMark",
               "\xEF\xBB\xBF"
               "3\r\n0,1000\r\n10,500\r\n20.5,250\r\n"},
        Layout{"ByteOrderMarkThenBlankLine",
               "\xEF\xBB\xBF\r\n3\r\n0,1000\r\n10,500\r\n20.5,250\r\n"},
        Layout{"OtherSpellings", "+3\n0.0,1e3\n1E1,5e+2\n20.50,+250.\n"},
        Layout{"MorePairsThanTheCount", "3\n0,1000\n10,500\n20.5,250\n30,125\nnot read at all,\n"}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST(InputChannel, ReadsSignsAndExponents)
{
    InputChannel channel =
        inputFromBytes("input_p.txt", "-5,+5\n.5,5.\n1e3,1E-3\n-.25,-1e-40\n0.1,-0\n");
    // The literals are rounded to single by the compiler, so the comparison is exact. -1e-40 lies
    // below the smallest normal single and must come back as a subnormal, not as 0.
    const std::vector<std::pair<float, float>> expected{
        {-5.0F, 5.0F}, {0.5F, 5.0F}, {1000.0F, 0.001F}, {-0.25F, -1e-40F}, {0.1F, -0.0F}};
    for (const auto& [x, y] : expected) {
        // Both start at 1, a value that none of the expected pairs holds, so a call that left them
        // untouched would fail the comparison.
        float a = 1;
        float b = 1;
        channel.readSingles(a, b);
        EXPECT_EQ(a, x);
        EXPECT_EQ(b, y);
    }
}

// Repeats a whole string, where std::string(n, c) can repeat only one char. The tests need it for
// "я", which takes two bytes in UTF-8.
std::string repeatedText(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Random decimal items of every spelling, short and long (up to some
// hundreds of characters), as glibc's correctly rounding strtof reads them.
std::string randomDecimal(std::mt19937& random)
{
    // The standard fixes the numbers of std::mt19937 but not how a distribution maps them, so
    // another standard library may give other items for the same seed. The tests allow for that by
    // computing what they expect from the text itself.
    std::uniform_int_distribution<int> pick(0, 99);
    std::uniform_int_distribution<int> digit(0, 9);
    std::string text;
    const int sign = pick(random) % 3;
    text += sign == 0 ? "" : sign == 1 ? "-" : "+";
    // One item in ten, on average, gets 60 to 357 digits (60 + 3 * 99), far more than a single or
    // a double can hold; the rest get 1 to 12.
    const int count = pick(random) < 10 ? 60 + 3 * pick(random) : 1 + pick(random) % 12;
    // -1 means no point. Otherwise the place runs from 0 to count, both included: 0 gives ".57"
    // and count gives "57.", which the loop cannot write because its index stops at count - 1. The
    // check after the loop adds that last point.
    const int pointAt = pick(random) < 30 ? -1 : pick(random) % (count + 1);
    for (int d = 0; d < count; ++d) {
        if (d == pointAt)
            text += '.';
        text += static_cast<char>('0' + digit(random));
    }
    if (pointAt == count)
        text += '.';
    if (pick(random) < 40) {
        text += pick(random) % 2 ? "e" : "E";
        const int exponentSign = pick(random) % 3;
        text += exponentSign == 0 ? "" : exponentSign == 1 ? "-" : "+";
        // The exponent runs from 0 to 49, and the singles end near 3.4e38, so some items overflow.
        // The callers sort those out with strtof before they build their text.
        text += std::to_string(pick(random) % 50);
    }
    return text;
}

TEST(InputChannel, ReadsRandomDecimalsAsStrtofDoes)
{
    std::mt19937 random(99);
    std::vector<std::string> items;
    std::vector<std::string> tooLarge;
    // The loop counts finite items only. 40,000 of them make 20,000 pairs, which still fits the
    // 16-bit count written at the head of the text; more than 65,534 would not.
    while (items.size() < 40'000) {
        // Both branches name a vector of the same type, so the conditional yields the vector
        // itself and push_back works on the chosen one.
        const std::string item = randomDecimal(random);
        (std::isinf(std::strtof(item.c_str(), nullptr)) ? tooLarge : items).push_back(item);
    }
    std::string text = std::to_string(items.size() / 2) + "\n";
    // Items with an even index get a comma after them and those with an odd index a CR LF, so the
    // text has one pair to a line.
    for (std::size_t i = 0; i < items.size(); ++i)
        text += items[i] + (i % 2 == 0 ? "," : "\r\n");
    InputChannel channel = inputFromBytes("input_ba.txt", text);
    ASSERT_EQ(channel.readInteger16(), static_cast<std::int16_t>(items.size() / 2));
    for (std::size_t i = 0; i < items.size(); i += 2) {
        float x = 0;
        float y = 0;
        channel.readSingles(x, y);
        const float expectedX = std::strtof(items[i].c_str(), nullptr);
        const float expectedY = std::strtof(items[i + 1].c_str(), nullptr);
        ASSERT_EQ(x, expectedX) << items[i];
        // The comparison before this one takes 0 and -0 as equal, so the sign is checked apart.
        // Items such as "-0" or "-.00" come up among the short random ones.
        ASSERT_EQ(std::signbit(x), std::signbit(expectedX)) << items[i];
        ASSERT_EQ(y, expectedY) << items[i + 1];
        ASSERT_EQ(std::signbit(y), std::signbit(expectedY)) << items[i + 1];
    }
    // Without this the loop below could run zero times and pass without having tested an overflow.
    ASSERT_FALSE(tooLarge.empty());
    for (const std::string& item : tooLarge) {
        // The count is 1 and the first value is 1, so the item under test is the second of its
        // pair and ends at the end of the input, with no separator behind it.
        InputChannel one = inputFromBytes("input_ba.txt", "1\n1," + item);
        const auto error = runTimeErrorOf([&] { readSamples(one); });
        ASSERT_TRUE(error) << item;
        ASSERT_EQ(error->code(), ErrorCode::Overflow) << item;
    }
}

// Collected, each single's item is converted a second time: the double of
// the same text, as strtod reads it, while the single stays strtof's.
TEST(InputChannel, CollectsTheDoublesOfTheSameItems)
{
    std::mt19937 random(5);
    std::vector<std::string> items;
    // Items whose single would overflow are left out, since reading one ends in an error and the
    // double would not be compared. Here the text has no count in front: the test calls
    // readSingles directly.
    while (items.size() < 20'000) {
        const std::string item = randomDecimal(random);
        if (!std::isinf(std::strtof(item.c_str(), nullptr)))
            items.push_back(item);
    }
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += items[i] + (i % 2 == 0 ? "," : "\r\n");
    // Pieces of 1000 bytes cut many items in two, so the text kept for the second conversion has
    // to survive a refill.
    InputChannel channel = inputFromBytes("input_ba.txt", text, 1000);
    std::vector<ExactItem> exact;
    channel.collectExactItems(&exact);
    for (std::size_t i = 0; i < items.size(); i += 2) {
        float x = 0;
        float y = 0;
        channel.readSingles(x, y);
        ASSERT_EQ(x, std::strtof(items[i].c_str(), nullptr)) << items[i];
        ASSERT_EQ(y, std::strtof(items[i + 1].c_str(), nullptr)) << items[i + 1];
    }
    // There is one entry for each single, in reading order, so exact[i] belongs to items[i] and
    // the loop below can walk both by one index.
    ASSERT_EQ(exact.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const double expected = std::strtod(items[i].c_str(), nullptr);
        ASSERT_EQ(exact[i].value, expected) << items[i];
        ASSERT_EQ(std::signbit(exact[i].value), std::signbit(expected)) << items[i];
        // Without an exponent, a whole number is one whose fraction is zeros.
        const std::string& item = items[i];
        // With an exponent the digits alone do not tell: "1.25e2" is whole and "1.255e2" is not.
        // Such items are skipped here and covered by the table of ExactItems.
        if (item.find_first_of("eE") == std::string::npos) {
            const std::size_t point = item.find('.');
            // The search starts behind the point. "12.00" and "12." find no digit other than 0 and
            // count as whole; "7.050" finds the 5 and does not.
            const bool whole = point == std::string::npos
                || item.find_first_not_of('0', point + 1) == std::string::npos;
            ASSERT_EQ(exact[i].whole, whole) << item;
        }
    }
}

// Holds the three results that one text must give: its nearest single, its nearest double, and
// whether the written number is whole. The last is a matter of the text and not of the double:
// "800.0000000000000001" has the double 800.0 and still is not whole.
struct ExactCase {
    const char* name;
    std::string item;
    float single;
    double value;
    bool whole;
};

void PrintTo(const ExactCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExactItems : public ::testing::TestWithParam<ExactCase> {};

TEST_P(ExactItems, TellWholeNumbersInAnyNotation)
{
    const ExactCase& c = GetParam();
    // The case is the second item of the pair; the 0 before it is a whole number, and so exact[0]
    // must say so whatever the case is.
    InputChannel channel = inputFromBytes("input_e.txt", "0," + c.item + "\r\n");
    std::vector<ExactItem> exact;
    channel.collectExactItems(&exact);
    float x = 0;
    float y = 0;
    channel.readSingles(x, y);
    // A null pointer ends the collecting, so the channel no longer refers to the vector.
    channel.collectExactItems(nullptr);
    EXPECT_EQ(y, c.single);
    ASSERT_EQ(exact.size(), 2U);
    EXPECT_TRUE(exact[0].whole);
    EXPECT_EQ(exact[1].value, c.value);
    EXPECT_EQ(exact[1].whole, c.whole);
}

// The halfway cases turn on 1 + 2^-24, the middle between 1 and the next single. Exactly there the
// tie goes to the even one, 1.0. With a last digit added beyond it, the text lies above the middle
// and must give 1.0000001192..., though its double is the middle itself and would round down to
// 1.0. In the same way 16777217 lies between 16777216 and 16777218, and a tiny fraction tips it
// up. In "long_fraction" the 5 stands 70,001 places behind the point, so e70001 makes it 5.
INSTANTIATE_TEST_SUITE_P(
    Items, ExactItems,
    ::testing::Values(
        // A single holds 30000144 and 30000146, no whole number between.
        ExactCase{"count_above_2_24", "30000145", 30000144.0F, 30000145.0, true},
        ExactCase{"half_above_2_24", "20000000.5", 20000000.0F, 20000000.5, false},
        ExactCase{"whole_with_point", "2.0", 2.0F, 2.0, true},
        ExactCase{"whole_in_exponent_form", "1e3", 1000.0F, 1000.0, true},
        ExactCase{"whole_with_fraction_digits_and_exponent", "1.25e2", 125.0F, 125.0, true},
        ExactCase{"fraction_in_exponent_form", "1.255e2", 125.5F, 125.5, false},
        ExactCase{"fraction_below_the_doubles_digits", "800.0000000000000001", 800.0F, 800.0,
                  false},
        ExactCase{"signed", "+12", 12.0F, 12.0, true},
        ExactCase{"negative_whole", "-7", -7.0F, -7.0, true},
        ExactCase{"beyond_double_digits", "123456789012345678901234567890", 1.2345679e29F,
                  1.2345678901234568e29, true},
        // Whose double lies halfway between two singles: the single is the
        // text's, not the double's rounded again.
        ExactCase{"above_halfway_by_less_than_a_doubles_step",
                  "1.000000059604644775390625000000000001", 1.00000011920928955078125F,
                  1.000000059604644775390625, false},
        ExactCase{"halfway_exactly", "1.000000059604644775390625", 1.0F, 1.000000059604644775390625,
                  false},
        ExactCase{"below_halfway_by_less_than_a_doubles_step",
                  "1.000000059604644775390624999999999", 1.0F, 1.000000059604644775390625, false},
        ExactCase{"whole_halfway_with_a_fraction", "16777217.0000000000000000001", 16777218.0F,
                  16777217.0, false},
        // Below the smallest single: the exact form reads it.
        ExactCase{"below_smallest_single", "1e-50", 0.0F, 1e-50, false},
        // Longer than the reader's buffer: streamed through the exact form.
        ExactCase{"longer_than_the_buffer", std::string(70'000, '0') + "7", 7.0F, 7.0, true},
        ExactCase{"long_fraction", "0." + std::string(70'000, '0') + "5e70001", 5.0F, 5.0, true},
        ExactCase{"long_not_whole", "1." + std::string(70'000, '0') + "5", 1.0F, 1.0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputChannel, ReadsCountsAsWholeNumbersOnly)
{
    // Counts in many spellings; the reference is strtod, exact for these.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> pick(0, 99);
    for (int i = 0; i < 20'000; ++i) {
        std::string text = pick(random) < 20 ? (pick(random) < 50 ? "-" : "+") : "";
        // None, one or two zeros go in front, because a count such as "007" is to be read as the
        // number 7.
        text += std::string(static_cast<std::size_t>(pick(random) % 3), '0');
        // The first form gives multiples of 400 up to 39,600, so from 82 * 400 = 32,800 on the
        // count is too large for 16 bits. The second gives 0 to 396.
        text += std::to_string(pick(random) < 50 ? pick(random) * 400 : pick(random) * 4);
        if (pick(random) < 20)
            text += pick(random) < 50 ? ".0" : ".5";
        // An exponent can undo a fraction or push a small count out of range: "12.5e1" is the
        // whole number 125, and "396e2" is 39,600. That is why the test judges the finished text
        // by its value and not by its parts.
        if (pick(random) < 10)
            text += "e" + std::to_string(pick(random) % 3);
        const double value = std::strtod(text.c_str(), nullptr);
        InputChannel channel = inputFromBytes("input_p.txt", text + "\r\n");
        // A count is accepted when its value is whole and within 16 bits, however it is spelled.
        // Everything else is a type mismatch, also a count that is too large, whereas a single
        // that is too large gives Overflow.
        if (value == std::floor(value) && value >= -32768 && value <= 32767) {
            ASSERT_EQ(channel.readInteger16(), static_cast<std::int16_t>(value)) << text;
        } else {
            const auto error = runTimeErrorOf([&] { channel.readInteger16(); });
            ASSERT_TRUE(error) << text;
            ASSERT_EQ(error->code(), ErrorCode::TypeMismatch) << text;
        }
    }
}

// ---------------------------------------------------------------------------
// Errors while reading: number, and a message that names the file, the
// item's ordinal number and its text.

struct ReadError {
    // One faulty input and the error it must give. Many cases hold NUL bytes, so the bytes are a
    // std::string made from a literal with the s suffix; a plain literal would end at its first
    // NUL.
    const char* name;
    std::string bytes;
    ErrorCode code;
    std::vector<std::string> parts;  // the message holds each of them
};

void PrintTo(const ReadError& c, std::ostream* os)
{
    *os << c.name;
}

class ReadErrors : public ::testing::TestWithParam<ReadError> {};

// An ASSERT leaves only the function it stands in and needs that function to return void. The
// callers do nothing after this call, so stopping here is enough.
void expectReadError(InputChannel& channel, const ReadError& c, const std::string& fileName)
{
    // The whole reading run is inside the call, so the error may come from the count or from any
    // value after it. The item's number in the message tells which one it was.
    const auto error = runTimeErrorOf([&] { readSamples(channel); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), c.code) << error->what();
    const std::string message = error->what();
    EXPECT_TRUE(contains(message, "«" + fileName + "»")) << message;
    for (const std::string& part : c.parts)
        EXPECT_TRUE(contains(message, part)) << "«" << part << "» not in: " << message;
    // text() is the line shown to the user: the word, the error's number and a colon before the
    // same message that what() gives.
    EXPECT_EQ(error->text(), "Ошибка " + std::to_string(static_cast<int>(c.code)) + ": " + message);
}

TEST_P(ReadErrors, FromMemory)
{
    InputChannel channel = inputFromBytes("input_ba.txt", GetParam().bytes);
    expectReadError(channel, GetParam(), "input_ba.txt");
}

TEST_P(ReadErrors, FromAFile)
{
    const ScratchFolder folder;
    // A channel opened from a path names the file by that path, so the whole path is what the
    // message must quote; from memory it is the name that was handed in.
    const std::string path = folder.write("input_p.txt", GetParam().bytes);
    InputChannel channel(path);
    expectReadError(channel, GetParam(), path);
}

// Running out of input is a different error from a bad item. A comma as the last byte belongs here
// too: "10," followed by the end has no empty item after it, the next value is just missing.
INSTANTIATE_TEST_SUITE_P(
    PastTheEnd, ReadErrors,
    ::testing::Values(
        ReadError{"EmptyFile", "", ErrorCode::InputPastEnd, {}},
        ReadError{"OnlyBlankLines", " \r\n\t\n\n", ErrorCode::InputPastEnd, {}},
        ReadError{"OnlyAByteOrderMark", "\xEF\xBB\xBF", ErrorCode::InputPastEnd, {}},
        ReadError{"EndsMidPair", "2\r\n0,1000\r\n10\r\n", ErrorCode::InputPastEnd, {}},
        ReadError{"EndsAfterTrailingComma", "2\n0,1000,10,", ErrorCode::InputPastEnd, {}},
        ReadError{"FewerPairs", "3\n0,1000\n10,500\n", ErrorCode::InputPastEnd, {}}),
    [](const ::testing::TestParamInfo<ReadError>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NotNumbers, ReadErrors,
    ::testing::Values(
        ReadError{"WordAsCount", "abc\n", ErrorCode::TypeMismatch, {"элемент 1 (", "«abc»"}},
        ReadError{"EmptyItemBetweenCommas",
                  "1,,2\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 2 (", "пустой элемент"}},
        ReadError{
            "LeadingComma", ",1\n", ErrorCode::TypeMismatch, {"элемент 1 (", "пустой элемент"}},
        ReadError{"EmptyItemAfterLineEnd",
                  "1\n0,\n,5\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 3 (", "пустой элемент"}},
        ReadError{"WordAsTime",
                  "3\n1,1\n2,2\noops,3\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 6 (", "«oops»"}},
        ReadError{"WordAsIntensity",
                  "3\n1,1\n2,2\n3,oops\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 7 (", "«oops»"}},
        ReadError{"Inf", "1\ninf,5\n", ErrorCode::TypeMismatch, {"элемент 2 (", "«inf»"}},
        ReadError{"Nan", "1\n5,nan\n", ErrorCode::TypeMismatch, {"элемент 3 (", "«nan»"}},
        ReadError{"Hexadecimal", "1\n0x10,5\n", ErrorCode::TypeMismatch, {"элемент 2 (", "«0x10»"}},
        ReadError{"Semicolon", "1\n1;2\n", ErrorCode::TypeMismatch, {"элемент 2 (", "«1;2»"}},
        ReadError{
            "DecimalComma", "1\n1,5;2,5\n", ErrorCode::TypeMismatch, {"элемент 3 (", "«5;2»"}},
        ReadError{"ControlBytes",
                  "1\n1,\0\x01\x7F\n"s,
                  ErrorCode::TypeMismatch,
                  {"элемент 3 (", "«\\x00\\x01\\x7F»"}},
        ReadError{"HighByte", "1\n1,5\xFF\n", ErrorCode::TypeMismatch, {"элемент 3 (", "«5\\xFF»"}},
        ReadError{
            "UnassignedByte", "1\n1,\x98\n", ErrorCode::TypeMismatch, {"элемент 3 (", "«\\x98»"}},
        ReadError{"Utf8LettersShownAsTheyAre",
                  "1\nабв,1\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 2 (", "«абв»"}},
        ReadError{"Cp1251LettersShownAsBytes",
                  "1\n\xE0\xE1\xE2,1\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 2 (", "«\\xE0\\xE1\\xE2»"}},
        ReadError{"LongItemIsCut",
                  "1\n1," + std::string(50, '7') + "x\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 3 (", "«" + std::string(40, '7') + "…»"}},
        ReadError{"LongItemWithTheFaultFarBehind",
                  "1\n1," + std::string(70, '1') + "x\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 3 (", "«" + std::string(40, '1') + "…»"}},
        ReadError{"LongUtf8ItemIsCutAtFortyCharacters",
                  "1\n1," + repeatedText("я", 50) + "\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 3 (", "«" + repeatedText("я", 40) + "…»"}},
        ReadError{"LongMixedItemIsCutAtFortyCharacters",
                  "1\n1,a" + repeatedText("я", 50) + "\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 3 (", "«a" + repeatedText("я", 39) + "…»"}},
        ReadError{"FortyCharactersAreNotCut",
                  "1\n1," + std::string(40, 'x') + "\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 3 (", "«" + std::string(40, 'x') + "»"}},
        // Characters a message would show as nothing, or as a blank.
        ReadError{"NoBreakSpace",
                  "1\n2\xC2\xA0,5\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 2 (", "«2\\u00A0»"}},
        ReadError{"ZeroWidthSpace",
                  "1\n\xE2\x80\x8B"
                  "2,5\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 2 (", "«\\u200B2»"}},
        ReadError{"ByteOrderMarkInsideTheFile",
                  "1\n2,\xEF\xBB\xBF"
                  "5\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 3 (", "«\\uFEFF5»"}},
        ReadError{"FormFeed", "1\n2,5\x0C\n", ErrorCode::TypeMismatch, {"элемент 3 (", "«5\\x0C»"}},
        ReadError{"NextLineControl",
                  "1\n2\xC2\x85,5\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 2 (", "«2\\u0085»"}},
        ReadError{"TagCharacter",
                  "1\n2\xF3\xA0\x80\x81,5\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 2 (", "«2\\U000E0001»"}},
        ReadError{
            "VisibleLettersStay", "1\n2,5г\n", ErrorCode::TypeMismatch, {"элемент 3 (", "«5г»"}}),
    [](const ::testing::TestParamInfo<ReadError>& info) { return std::string(info.param.name); });

// The mark FF FE of UTF-16 is also the start of the UTF-32 mark FF FE 00 00, so the longer one
// must be tried first. Without a mark the place of the NUL bytes decides: "2\0" is UTF-16 and
// "2\0\0\0" UTF-32, while four NUL bytes with no character among them are reported as a bad item.
// Literals are split before a digit because \0 followed by 2 would be read as one octal escape.
INSTANTIATE_TEST_SUITE_P(
    TextOfAnotherKind, ReadErrors,
    ::testing::Values(
        ReadError{"Utf16LittleEndian",
                  "\xFF\xFE"
                  "2\0\n\0"s,
                  ErrorCode::TypeMismatch,
                  {"UTF-16", "обычный текст"}},
        ReadError{"Utf16BigEndian",
                  "\xFE\xFF\0"
                  "2\0\n"s,
                  ErrorCode::TypeMismatch,
                  {"UTF-16"}},
        ReadError{"Utf32LittleEndian",
                  "\xFF\xFE\0\0"
                  "2\0\0\0"s,
                  ErrorCode::TypeMismatch,
                  {"UTF-32"}},
        ReadError{"Utf32BigEndian",
                  "\0\0\xFE\xFF\0\0\0"
                  "2"s,
                  ErrorCode::TypeMismatch,
                  {"UTF-32"}},
        // No mark: told by the NUL bytes between the digits.
        ReadError{"Utf16LittleEndianWithoutMark",
                  "2\0\n\0"
                  "0\0,\0"s,
                  ErrorCode::TypeMismatch,
                  {"UTF-16 без метки порядка байтов", "обычный текст (ASCII или UTF-8)"}},
        ReadError{"Utf16BigEndianWithoutMark",
                  "\0"
                  "2\0\n\0"
                  "0"s,
                  ErrorCode::TypeMismatch,
                  {"UTF-16 без метки порядка байтов"}},
        ReadError{"Utf16OfOneCharacter",
                  "2\0"s,
                  ErrorCode::TypeMismatch,
                  {"UTF-16 без метки порядка байтов"}},
        ReadError{"Utf32LittleEndianWithoutMark",
                  "2\0\0\0\n\0\0\0"s,
                  ErrorCode::TypeMismatch,
                  {"UTF-32 без метки порядка байтов", "обычный текст (ASCII или UTF-8)"}},
        ReadError{"Utf32BigEndianWithoutMark",
                  "\0\0\0"
                  "2\0\0\0\n"s,
                  ErrorCode::TypeMismatch,
                  {"UTF-32 без метки порядка байтов"}},
        // NUL bytes that are no such text stay the item's own fault.
        ReadError{"NulBytesOfNoText",
                  "\0\0\0\0"s,
                  ErrorCode::TypeMismatch,
                  {"элемент 1 (", "«\\x00\\x00\\x00\\x00»"}}),
    [](const ::testing::TestParamInfo<ReadError>& info) { return std::string(info.param.name); });

// What a spreadsheet saves: ';' between the cells, often a decimal comma.
INSTANTIATE_TEST_SUITE_P(
    SpreadsheetExport, ReadErrors,
    ::testing::Values(ReadError{"SemicolonsOnOneLine",
                                "2;0;1000;10;500\n",
                                ErrorCode::TypeMismatch,
                                {"элемент 1 (", "«2;0;1000;10;500»", "«;» не разделяет числа",
                                 "запятая, пробел или конец строки",
                                 "дробную часть отделяет точка"}},
                      ReadError{"SemicolonBetweenTimeAndIntensity",
                                "2\n0;1000\n",
                                ErrorCode::TypeMismatch,
                                {"элемент 2 (", "«0;1000»", "«;» не разделяет числа"}},
                      ReadError{"SemicolonAfterADecimalComma",
                                "1\n1,5;2,5\n",
                                ErrorCode::TypeMismatch,
                                {"элемент 3 (", "«5;2»", "«;» не разделяет числа"}}),
    [](const ::testing::TestParamInfo<ReadError>& info) { return std::string(info.param.name); });

TEST(InputChannel, NoSeparatorHintForAnItemWithoutASemicolon)
{
    // The comma separates, so item 3 is "5:2", as faulty as "5;2" but without the semicolon that
    // brings the hint.
    InputChannel channel = inputFromBytes("input_ba.txt", "1\n1,5:2\n");
    const auto error = runTimeErrorOf([&] { readSamples(channel); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(contains(error->what(), "«5:2») — не число")) << error->what();
    // The hint says that «;» "не разделяет числа"; this stem of its verb is enough to show that no
    // such sentence was added.
    EXPECT_FALSE(contains(error->what(), "разделя")) << error->what();
}

// The count's own words for what it should be, and the plain ones otherwise.
TEST(InputChannel, CountOutOfItsRangeIsSaidInTheWordsGiven)
{
    // The four texts fail in different ways: above the range, one below its lower end, a fraction,
    // and a number in exponent form that is too large. The sentence about what was expected has to
    // be the same for each.
    for (const char* count : {"40000", "-32769", "2.5", "1e5"}) {
        InputChannel named = inputFromBytes("input_ba.txt", std::string(count) + "\n");
        const auto error = runTimeErrorOf([&] { named.readInteger16("целое число от 2 до 9"); });
        ASSERT_TRUE(error) << count;
        EXPECT_TRUE(contains(error->what(), "») — не целое число от 2 до 9")) << error->what();
        // A second channel reads the same text again, because the first one has already taken the
        // item.
        InputChannel plain = inputFromBytes("input_ba.txt", std::string(count) + "\n");
        const auto plainError = runTimeErrorOf([&] { plain.readInteger16(); });
        ASSERT_TRUE(plainError) << count;
        EXPECT_TRUE(contains(plainError->what(), "не целое число от -32768 до 32767"))
            << plainError->what();
    }
}

// Which singles are 0 only because their item lies below the smallest single.
struct UnderflowCase {
    // The quoted text carries its guillemets, just as it appears in a message, so the test can
    // compare it as it stands.
    const char* name;
    std::string item;
    std::string quoted;  // what underflowedSingle gives after it, empty for none
};

void PrintTo(const UnderflowCase& c, std::ostream* os)
{
    *os << c.name;
}

class Underflow : public ::testing::TestWithParam<UnderflowCase> {};

TEST_P(Underflow, IsToldFromATrueZero)
{
    const UnderflowCase& c = GetParam();
    // The first item underflows as well. An ordinary second item, such as 500, must still give an
    // empty answer, so the channel has to speak of the last single it read and not of an earlier
    // one.
    InputChannel channel = inputFromBytes("input_ba.txt", "1e-50 " + c.item + "\n");
    float first = 1;
    float second = 1;
    channel.readSingles(first, second);
    EXPECT_EQ(channel.underflowedSingle(), c.quoted);
    if (!c.quoted.empty()) {
        // For "-1e-50" the value may be -0; == takes that as 0, and so this line holds for both
        // signs.
        EXPECT_EQ(second, 0.0F);
    }
}

// "0e-99999" and "-0.000" have no digit but zeros, so they are true zeros whatever their exponent.
// "1e-40" is subnormal but not 0 and needs no mention either. The long item is quoted by its first
// 40 characters: "0." and 38 of its zeros.
INSTANTIATE_TEST_SUITE_P(
    Items, Underflow,
    ::testing::Values(UnderflowCase{"far_below", "1e-50", "«1e-50»"},
                      UnderflowCase{"negative", "-1e-50", "«-1e-50»"},
                      // Half the least subnormal is 7.006e-46: above it a single is not 0.
                      UnderflowCase{"just_above_half_the_least", "7.1e-46", ""},
                      UnderflowCase{"just_below_half_the_least", "7e-46", "«7e-46»"},
                      UnderflowCase{"subnormal", "1e-40", ""}, UnderflowCase{"zero", "0", ""},
                      UnderflowCase{"zero_with_a_large_exponent", "0e-99999", ""},
                      UnderflowCase{"zero_with_decimals", "-0.000", ""},
                      UnderflowCase{"ordinary", "500", ""},
                      UnderflowCase{"long_item", "0." + std::string(70000, '0') + "1",
                                    "«0." + std::string(38, '0') + "…»"}),
    [](const ::testing::TestParamInfo<UnderflowCase>& info) {
        return std::string(info.param.name);
    });

// The largest single is 2^128 - 2^104, about 3.4028e38. The long number in the last case is 2^128
// - 2^103, halfway between it and 2^128; the tie would go up, so it counts as an overflow although
// 3.5e38 is much further out. Counts outside their 16 bits stay type mismatches.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, ReadErrors,
    ::testing::Values(
        ReadError{
            "FractionalCount", "2.5\n0,1000\n", ErrorCode::TypeMismatch, {"элемент 1 (", "«2.5»"}},
        ReadError{"CountTooLarge",
                  "40000\n0,1000\n",
                  ErrorCode::TypeMismatch,
                  {"элемент 1 (", "«40000»"}},
        ReadError{
            "CountTooSmall", "-32769\n", ErrorCode::TypeMismatch, {"элемент 1 (", "«-32769»"}},
        ReadError{"CountWithExponent", "1e5\n", ErrorCode::TypeMismatch, {"элемент 1 (", "«1e5»"}},
        ReadError{
            "TimeTooLarge", "1\n3.5e38,1\n", ErrorCode::Overflow, {"элемент 2 (", "«3.5e38»"}},
        ReadError{"IntensityTooLarge",
                  "1\n1,-3.5e38\n",
                  ErrorCode::Overflow,
                  {"элемент 3 (", "«-3.5e38»"}},
        ReadError{"HalfwayPastTheLargestSingle",
                  "1\n1,340282356779733661637539395458142568448\n",
                  ErrorCode::Overflow,
                  {"элемент 3 ("}}),
    [](const ::testing::TestParamInfo<ReadError>& info) { return std::string(info.param.name); });

TEST(InputChannel, LongItemIsCutInItsMessage)
{
    // 41 characters are one more than a quote shows, the shortest item that is cut.
    InputChannel channel = inputFromBytes("input_ba.txt", std::string(41, 'z'));
    const auto error = runTimeErrorOf([&] { channel.readInteger16(); });
    ASSERT_TRUE(error);
    const std::string message = error->what();
    EXPECT_TRUE(contains(message, "«" + std::string(40, 'z') + "…»")) << message;
    // The check before this one would still pass if the quote went on in some other place of the
    // message; this one makes sure that the 41st character is nowhere.
    EXPECT_FALSE(contains(message, std::string(41, 'z'))) << message;
}

// An endless stream of one byte, counting what is read of it.
class EndlessSource : public ByteSource {
public:
    // The counter is held by reference because the channel owns the source, and the test still has
    // to read the figure. It must therefore be declared before the channel.
    EndlessSource(char byte, std::size_t& bytesRead) : byte_(byte), bytesRead_(bytesRead) {}
    TransferResult read(char* buffer, std::size_t size) override
    {
        // Each call fills the whole buffer and reports no error, so the reader sees no short read
        // and no end. A reader that looked for the end of the item would not return.
        std::memset(buffer, byte_, size);
        bytesRead_ += size;
        return {size, 0};
    }

private:
    char byte_;
    std::size_t& bytesRead_;
};

TEST(InputChannel, ItemThatHoldsANonNumberByteIsNotReadToItsEnd)
{
    // A gigabyte of NUL bytes, or of letters, would take seconds to scan.
    for (const char byte : {'\0', 'x', '\xFF'}) {
        std::size_t bytesRead = 0;
        InputChannel channel(std::make_unique<EndlessSource>(byte, bytesRead), "input_ba.txt");
        const auto error = runTimeErrorOf([&] { channel.readInteger16(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ErrorCode::TypeMismatch) << error->what();
        EXPECT_TRUE(contains(error->what(), "…»")) << error->what();
        // The limit is in chunks and not in bytes of the item: the channel may fill its buffer
        // before it looks at the first byte, and may read one chunk more, but has to give up
        // there.
        EXPECT_LE(bytesRead, 2 * chunkSize);
    }
}

TEST(InputChannel, LongNumberThatTurnsBadStopsWhereItDoes)
{
    // Digits, a point, then points for ever: no number from the second point on.
    std::string start = "1\n1," + std::string(3 * chunkSize, '7') + "..";
    std::size_t bytesRead = 0;
    // Gives the prepared text once and then points without end. The position is kept across calls,
    // so the text may be spread over several reads.
    struct Source : ByteSource {
        std::string start;
        std::size_t& count;
        std::size_t at = 0;
        Source(std::string s, std::size_t& c) : start(std::move(s)), count(c) {}
        TransferResult read(char* buffer, std::size_t size) override
        {
            for (std::size_t i = 0; i < size; ++i, ++at)
                buffer[i] = at < start.size() ? start[at] : '.';
            count += size;
            return {size, 0};
        }
    };
    InputChannel channel(std::make_unique<Source>(start, bytesRead), "input_ba.txt");
    ASSERT_EQ(channel.readInteger16(), 1);
    float x = 0;
    float y = 0;
    const auto error = runTimeErrorOf([&] { channel.readSingles(x, y); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ErrorCode::TypeMismatch) << error->what();
    // The message must still quote the item's beginning, which lies some three chunks behind the
    // fault by then, so the first characters have to be kept while the digits go by.
    EXPECT_TRUE(contains(error->what(), "элемент 3 («" + std::string(40, '7') + "…»)"))
        << error->what();
    // The prepared text is 3 chunks and 6 bytes long, so the second point lies in the fourth
    // chunk. Five leaves room for one chunk read ahead.
    EXPECT_LE(bytesRead, 5 * chunkSize);
}

// ---------------------------------------------------------------------------
// What the channels do with what is found under a file's name

struct FileSystemCase {
    // One kind of thing that can stand under a file's name, with what reading and writing must
    // make of it. An empty optional means that the opening has to succeed.
    const char* name;
    // Makes the thing under test in the folder and returns its path.
    std::string (*make)(const ScratchFolder& folder);
    std::optional<ErrorCode> input;                // reading it: nothing, or this error
    std::optional<ErrorCode> output;               // writing the report to it
    std::vector<std::string> parts;                // what each message says besides the path
    // Root passes the permission bits of a file, so such a case would open without an error. The
    // tests skip it when the effective user is root.
    bool rootIgnores = false;                      // a permission that root is never refused
    // Starts as a copy of parts unless a case gives its own. Members are initialised in the order
    // of their declaration, so this one has to stay after parts.
    std::vector<std::string> outputParts = parts;  // where writing says otherwise
};

void PrintTo(const FileSystemCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileSystem : public ::testing::TestWithParam<FileSystemCase> {};

// Shared by reading and writing. The parameter is a template one, so each test can hand in its own
// lambda with the steps that may fail.
void expectOpening(const std::optional<ErrorCode>& expected, const std::vector<std::string>& parts,
                   const std::string& path, auto&& open)
{
    if (!expected) {
        // Run without a wrapper: an exception that nobody expected reaches GoogleTest and fails
        // the test.
        open();
        return;
    }
    const auto error = runTimeErrorOf(open);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), *expected) << error->what();
    EXPECT_TRUE(contains(error->what(), "«" + path + "»")) << error->what();
    for (const std::string& part : parts)
        EXPECT_TRUE(contains(error->what(), part)) << "«" << part << "» not in: " << error->what();
}

TEST_P(FileSystem, InputChannelOpensOnlyARegularFileAndSaysWhy)
{
    const FileSystemCase& c = GetParam();
    if (c.rootIgnores && ::geteuid() == 0)
        GTEST_SKIP() << "root may read any file";
    const ScratchFolder folder;
    const std::string path = c.make(folder);
    // Opening is enough to bring the error out; nothing is read from the channel.
    expectOpening(c.input, c.parts, path, [&] { InputChannel channel(path); });
}

TEST_P(FileSystem, OutputChannelWritesOnlyARegularFileAndSaysWhy)
{
    const FileSystemCase& c = GetParam();
    if (c.rootIgnores && ::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    const ScratchFolder folder;
    const std::string path = c.make(folder);
    // The lines after the first run only if the file could be opened. For a regular file they also
    // show that its old text is gone, and for a missing one that it was created.
    expectOpening(c.output, c.outputParts, path, [&] {
        OutputChannel channel(path);
        channel.writeLine("new");
        channel.close();
        EXPECT_EQ(bytesOnDisk(path), "new\r\n");
    });
}

std::string regularFile(const ScratchFolder& folder)
{
    return folder.write("input_ba.txt", "2\n0,1000\n10,500\n");
}

std::string missingFile(const ScratchFolder& folder)
{
    // Gives the path without making the file. Reading must report it as missing, while writing
    // creates it.
    return folder.file("input_ba.txt");
}

std::string fileInAMissingFolder(const ScratchFolder& folder)
{
    // Here the folder itself is missing, so writing cannot create the file either and both
    // directions fail with PathNotFound.
    return folder.file("no such folder/input_ba.txt");
}

std::string folderOfTheName(const ScratchFolder& folder)
{
    std::filesystem::create_directory(folder.file("input_ba.txt"));
    return folder.file("input_ba.txt");
}

std::string fifo(const ScratchFolder& folder)
{
    const std::string path = folder.file("input_ba.txt");
    // A plain blocking open of a FIFO waits until another process opens its other end, and here
    // there is none. The channel must therefore refuse it without such a wait, or the test would
    // hang.
    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
    return path;
}

std::string linkToADevice(const ScratchFolder& folder)
{
    const std::string path = folder.file("input_ba.txt");
    // The link has an ordinary name, so the channel has to judge what it points to. Read as a
    // file, this device would give zero bytes without end.
    std::filesystem::create_symlink("/dev/zero", path);
    return path;
}

std::string symlinkLoop(const ScratchFolder& folder)
{
    // Each link leads to the other, so following them ends in an error of the system and not at a
    // file. The first can be made before the second, because a link may point to a name that does
    // not exist yet.
    std::filesystem::create_symlink(folder.file("b.txt"), folder.file("input_ba.txt"));
    std::filesystem::create_symlink(folder.file("input_ba.txt"), folder.file("b.txt"));
    return folder.file("input_ba.txt");
}

std::string socketFile(const ScratchFolder& folder)
{
    const std::string path = folder.file("input_ba.txt");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. Strictly less leaves room for the closing zero, which the
    // copy below takes along with its size() + 1.
    EXPECT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // It is bind that makes the socket file in the folder; no connection is needed.
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the socket file stays
    return path;
}

std::string unreadableFile(const ScratchFolder& folder)
{
    const std::string path = regularFile(folder);
    // The text is written first, because without its permissions the file could no longer be
    // filled.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    return path;
}

// The columns are the name, the maker, the error when reading, the error when writing, and the
// words of the message. Only the missing file differs between the two errors: it cannot be read
// but can be created. The case without permissions also gives the last two fields, since reading
// and writing name the refusal differently.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FileSystem,
    ::testing::Values(FileSystemCase{"regular_file", regularFile, std::nullopt, std::nullopt, {}},
                      FileSystemCase{"missing_file",
                                     missingFile,
                                     ErrorCode::FileNotFound,
                                     std::nullopt,
                                     {"не найден в папке «/"}},
                      FileSystemCase{"missing_folder",
                                     fileInAMissingFolder,
                                     ErrorCode::PathNotFound,
                                     ErrorCode::PathNotFound,
                                     {"no such folder» нет"}},
                      FileSystemCase{"folder",
                                     folderOfTheName,
                                     ErrorCode::PathFileAccess,
                                     ErrorCode::PathFileAccess,
                                     {"папка"}},
                      FileSystemCase{"fifo",
                                     fifo,
                                     ErrorCode::PathFileAccess,
                                     ErrorCode::PathFileAccess,
                                     {"не обычный файл, а канал (FIFO)"}},
                      FileSystemCase{"device",
                                     linkToADevice,
                                     ErrorCode::PathFileAccess,
                                     ErrorCode::PathFileAccess,
                                     {"не обычный файл, а символьное устройство"}},
                      FileSystemCase{"symlink_loop",
                                     symlinkLoop,
                                     ErrorCode::PathFileAccess,
                                     ErrorCode::PathFileAccess,
                                     {"петля символических ссылок"}},
                      FileSystemCase{"socket",
                                     socketFile,
                                     ErrorCode::PathFileAccess,
                                     ErrorCode::PathFileAccess,
                                     {"не обычный файл, а сокет"}},
                      FileSystemCase{"no_permission",
                                     unreadableFile,
                                     ErrorCode::PermissionDenied,
                                     ErrorCode::PermissionDenied,
                                     {"нет прав на чтение"},
                                     true,
                                     {"файл защищён от записи"}}),
    [](const ::testing::TestParamInfo<FileSystemCase>& info) {
        return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------
// A file larger than one read chunk

// Appends blanks until the text is `size` bytes long.
void padTo(std::string& text, std::size_t size)
{
    // The sizes are unsigned, so the subtraction below would wrap round to a huge number for a
    // text that is already longer. In that case the function records a failure and leaves the text
    // as it is.
    ASSERT_LE(text.size(), size);
    text.append(size - text.size(), ' ');
}

TEST(InputChannelFile, ReadsItemsAcrossChunkBoundaries)
{
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> whole(0, 99999);
    std::uniform_int_distribution<int> choice(0, 6);
    // Each entry counts as one separator, also the comma with blanks around it and the comma
    // followed by two line ends, so a random choice among them cannot add an empty item.
    const std::vector<std::string> separators{",", " ", "\t", "\r\n", "\n", "  ,  ", ",\r\n\r\n"};

    // The five zeros keep room for the count. Filling it in later must not change the length, or
    // the items placed at the chunk boundaries would move.
    const std::string header = "\xEF\xBB\xBF"
                               "00000\r\n";  // the count is filled in at the end
    std::string text = header;
    std::vector<std::string> items;
    // Text and list grow together, so items[i] is the item with the number i + 2 in the file. The
    // separator goes into the text only.
    const auto addItem = [&](const std::string& item) {
        text += item;
        items.push_back(item);
        text += separators[static_cast<std::size_t>(choice(random))];
    };
    // Items that straddle the boundaries in every way: the middle of a number,
    // the CR and LF of one line end, a number and its comma, a sign, an exponent mark.
    struct Straddle {
        std::size_t before;  // bytes of `text` that go before the boundary
        std::string text;    // an item, or a line end
    };
    // With {4, "12345.678"} the boundary falls between "1234" and "5.678"; with {1, "-2.5e-3"} it
    // follows the sign, and with {2, "7e+5"} the exponent mark. In {7, "1234567"} and {3, "0.1"}
    // the item ends at the boundary and its comma is the first byte after it. The long items are
    // plain numbers in disguise: 7 with 250 zeros and e-250 is 7.
    const std::vector<Straddle> straddles{
        {4, "12345.678"},
        {1, "\r\n"},
        {7, "1234567"},
        {1, "-2.5e-3"},
        {2, "7e+5"},
        {3, "0.1"},
        // Long items, read the long way: partly before the boundary, wholly
        // past it, and one that spans two boundaries.
        {100, "7" + std::string(250, '0') + "e-250"},
        {300, "3" + std::string(400, '0') + "e-400"},
        {1000, std::string(69'999, '0') + "5"}};
    std::size_t boundary = chunkSize;
    std::size_t next = 0;
    std::size_t itemsAfterTheLast = 0;
    // Goes on until the special pieces are placed, 2000 ordinary items have followed the last of
    // them, and the number of items is even, as they are read in pairs.
    while (next < straddles.size() || itemsAfterTheLast < 2000 || items.size() % 2 != 0) {
        // An ordinary item with its separator is well below 64 bytes. Stopping that far ahead
        // means none of them can run past the place where the special piece has to begin, and the
        // rest is filled with blanks.
        if (next < straddles.size() && text.size() + 64 + straddles[next].before > boundary) {
            const Straddle& s = straddles[next++];
            padTo(text, boundary - s.before);
            text += s.text;
            // A line end is only a separator. It goes into the text but must not be looked for
            // among the values read.
            if (s.text != "\r\n") {
                items.push_back(s.text);
                // The item that ends exactly at the boundary has its comma right after it.
                text += s.before == s.text.size() ? "," : " ";
            }
            // Checks the layout itself, so that a change in the arithmetic cannot quietly leave
            // the boundaries without anything across them.
            ASSERT_EQ(text.substr(boundary - s.before, s.text.size()), s.text);
            // Computed from the length of the text and not by adding one chunk, because a long
            // item may have passed more than one boundary. With a text of 2.3 chunks the next
            // boundary is at 3.
            boundary = (text.size() / chunkSize + 1) * chunkSize;
            if (boundary - text.size() < 64)
                boundary += chunkSize;
            // A long run of blank lines up to a little before the next
            // boundary, so that the count stays within 16 bits.
            if (next < straddles.size() && text.size() + 4096 < boundary) {
                // Blank lines fill the chunk without adding items. The loop stops about 4096 bytes
                // early, which leaves room for some ordinary items and for the part of the next
                // piece that goes before the boundary.
                while (text.size() + 4096 < boundary)
                    text += "   \r\n";
            }
            continue;
        }
        if (next == straddles.size())
            ++itemsAfterTheLast;
        switch (choice(random) % 3) {
        case 0:
            addItem(std::to_string(whole(random)));
            break;
        case 1:
            addItem(std::to_string(whole(random)) + "." + std::to_string(whole(random) % 100));
            break;
        default:
            addItem(std::to_string(whole(random) % 1000) + "e-"
                    + std::to_string(whole(random) % 20));
            break;
        }
    }
    ASSERT_EQ(next, straddles.size());
    const std::size_t pairs = items.size() / 2;
    ASSERT_LE(pairs, 32767U);
    const std::string count = std::to_string(pairs);
    // The count is set right-aligned into its five places. The header has 3 + 5 + 2 = 10 bytes, so
    // a count of 2345 goes in at 10 - 2 - 4 = 4 and the line reads "02345".
    text.replace(header.size() - 2 - count.size(), count.size(), count);

    const ScratchFolder folder;
    const std::string path = folder.write("input_ba.txt", text);
    ASSERT_GT(std::filesystem::file_size(path), 10 * chunkSize);
    std::vector<InputChannel> channels;
    // push_back moves the temporaries in, where a braced list would have to copy them. The first
    // channel may be moved again when the vector grows, and has to read from its start all the
    // same.
    channels.push_back(InputChannel(path));
    channels.push_back(inputFromBytes("input_ba.txt", text));
    for (InputChannel& channel : channels) {
        ASSERT_EQ(channel.readInteger16(), static_cast<std::int16_t>(pairs));
        for (std::size_t k = 0; k < pairs; ++k) {
            float x = 0;
            float y = 0;
            channel.readSingles(x, y);
            // The count is item 1, so pair k, counted from 0, has the items 2k + 2 and 2k + 3. The
            // numbers match those in the channel's own messages.
            ASSERT_EQ(x, std::strtof(items[2 * k].c_str(), nullptr)) << "item " << 2 * k + 2;
            ASSERT_EQ(y, std::strtof(items[2 * k + 1].c_str(), nullptr)) << "item " << 2 * k + 3;
        }
        float x = 0;
        float y = 0;
        // One more read must find nothing. A number split in two at a boundary would have left
        // items over.
        const auto error = runTimeErrorOf([&] { channel.readSingles(x, y); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ErrorCode::InputPastEnd);
    }
}

TEST(InputChannelFile, FileOfExactlyOneChunkEndingInANumber)
{
    std::string text = "1\r\n0,";
    // Four bytes are left for "12.5", so the number ends with the last byte of the chunk and no
    // separator follows. The channel can tell that the number is complete only from a further read
    // that brings nothing.
    padTo(text, chunkSize - 4);
    text += "12.5";
    ASSERT_EQ(text.size(), chunkSize);
    const ScratchFolder folder;
    InputChannel channel(folder.write("input_p.txt", text));
    EXPECT_EQ(readSamples(channel), (Samples{1, {{0.0F, 12.5F}}}));
    // After the last item the end must be reported as such, and the number must not be given a
    // second time.
    const auto error = runTimeErrorOf([&] { channel.readInteger16(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ErrorCode::InputPastEnd);
}

// ---------------------------------------------------------------------------
// Output channel

// The table header of the report file, as text and as Windows-1251 bytes.
const std::string fileHeader = "      N             X          Yэ            Yр";
// э and р take two bytes each in UTF-8 and one in Windows-1251, so the two strings differ in
// length. Places within the file have to be counted on this one.
const std::string fileHeaderBytes = "      N             X          Y\xFD            Y\xF0";
const std::string heading = "Вычисление коэффициентов для 139 Ba";
const std::string headingBytes =
    "\xC2\xFB\xF7\xE8\xF1\xEB\xE5\xED\xE8\xE5 \xEA\xEE\xFD\xF4\xF4\xE8\xF6\xE8\xE5\xED\xF2\xEE\xE2 "
    "\xE4\xEB\xFF 139 Ba";
// Holds ASCII only, so its bytes are the same in both encodings and its size() is also its length
// in the file: 51 bytes, 53 with the line end.
const std::string row = "       01      00000.0        01000        01000   ";

TEST(OutputChannel, WritesWindows1251LinesWithCrLf)
{
    const ScratchFolder folder;
    const std::string path = folder.file("res.txt");
    OutputChannel out(path);
    out.writeLine(fileHeader);
    out.writeLine(row);
    out.writeLine(heading);
    // In Windows-1251 these characters lie outside the block C0 to FF that holds the other Russian
    // letters, so a conversion by a plain offset would miss them.
    out.writeLine("Ёё №");
    out.writeLine();
    // An empty text and no text at all give the same empty line.
    out.writeLine("");
    out.close();
    EXPECT_EQ(bytesOnDisk(path),
              fileHeaderBytes + "\r\n" + row + "\r\n" + headingBytes + "\r\n" + "\xA8\xB8 \xB9\r\n"
                  + "\r\n" + "\r\n");
}

TEST(OutputChannel, NothingReachesTheDiskBeforeFlushAndEverythingAfter)
{
    const ScratchFolder folder;
    const std::string path = folder.file("res.txt");
    OutputChannel out(path);
    out.writeLine(fileHeader);
    out.writeLine(row);
    // The file is there, since opening creates it, but both lines are still in memory. This holds
    // for a few lines; a long run is handed over in pieces before any flush.
    EXPECT_EQ(bytesOnDisk(path), "");
    out.flush();
    const std::string first = fileHeaderBytes + "\r\n" + row + "\r\n";
    EXPECT_EQ(bytesOnDisk(path), first);
    out.writeLine();
    // The new line waits like the first ones, and what is already on disk stays as it was.
    EXPECT_EQ(bytesOnDisk(path), first);
    out.flush();
    EXPECT_EQ(bytesOnDisk(path), first + "\r\n");
    out.flush();  // nothing new: nothing changes
    EXPECT_EQ(bytesOnDisk(path), first + "\r\n");
}

TEST(OutputChannel, CloseHandsOverEveryLine)
{
    const ScratchFolder folder;
    const std::string path = folder.file("res.txt");
    OutputChannel out(path);
    out.writeLine(row);
    out.close();
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(bytesOnDisk(path), row + "\r\n");
    out.close();  // a second close does nothing
    EXPECT_EQ(bytesOnDisk(path), row + "\r\n");
}

TEST(OutputChannel, DestructorFlushes)
{
    const ScratchFolder folder;
    const std::string path = folder.file("res.txt");
    {
        // The inner block ends the channel's life, so the file is read only after the destructor
        // has run. No flush or close is called.
        OutputChannel out(path);
        out.writeLine(row);
        out.writeLine();
    }
    EXPECT_EQ(bytesOnDisk(path), row + "\r\n\r\n");
}

TEST(OutputChannel, ManyLinesAllArriveInOrder)
{
    const ScratchFolder folder;
    const std::string path = folder.file("res.txt");
    std::string expected;
    {
        OutputChannel out(path);
        // So many lines cannot wait in one piece, which brings the handing over during the run
        // into the test. Each ends in its number, so a lost, doubled or misplaced line would show.
        for (int k = 0; k < 60'000; ++k) {  // more than 3 MB
            const std::string line = row + std::to_string(k) + " Yр";
            out.writeLine(line);
            // The expected text is built in the bytes of the file, with р as F0, because the
            // comparison is made on bytes.
            expected += row + std::to_string(k) + " Y\xF0\r\n";
        }
        out.flush();
        EXPECT_EQ(bytesOnDisk(path), expected);
    }
    EXPECT_EQ(bytesOnDisk(path), expected);
}

TEST(OutputChannel, OpeningEmptiesAnExistingFile)
{
    const ScratchFolder folder;
    const std::string path = folder.write("res.txt", "an old report\r\nof two lines\r\n");
    OutputChannel out(path);
    // Checked before the first line is written: it is the opening that empties the file, not the
    // first flush.
    EXPECT_EQ(bytesOnDisk(path), "");
    out.writeLine("new");
    out.close();
    EXPECT_EQ(bytesOnDisk(path), "new\r\n");
}

TEST(OutputChannel, WritingAfterCloseIsAnError)
{
    const ScratchFolder folder;
    const std::string path = folder.file("res.txt");
    OutputChannel out(path);
    out.writeLine(row);
    out.close();
    // The line has to be refused when it is written. Kept in memory, it would be lost without a
    // word, because a second close does nothing.
    const auto error = runTimeErrorOf([&] { out.writeLine("late"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number(), 75);
    EXPECT_TRUE(contains(error->what(), path)) << error->what();
    EXPECT_EQ(bytesOnDisk(path), row + "\r\n");
}

TEST(OutputChannel, MovedChannelWritesEachLineOnce)
{
    const ScratchFolder folder;
    const std::string path = folder.file("res.txt");
    {
        OutputChannel first(path);
        first.writeLine("before the move");
        // The first line is still in memory at this point and has to move along. Both channels end
        // at the closing brace, the second before the first, so a copy left behind in the first
        // would write the line again.
        OutputChannel second(std::move(first));
        second.writeLine("after the move");
    }
    EXPECT_EQ(bytesOnDisk(path), "before the move\r\nafter the move\r\n");
}

TEST(OutputChannel, AssigningOverAChannelKeepsItsLines)
{
    // The channel that is replaced ends as if closed: its lines stay in its file.
    const ScratchFolder folder;
    const std::string oldPath = folder.file("old.txt");
    const std::string newPath = folder.file("res.txt");
    {
        OutputChannel out(oldPath);
        out.writeLine("old line");
        // The old line has not been flushed, so the assignment itself must write it to the old
        // file before it takes over the new one. The temporary is then destroyed and must not
        // close the file that it has handed on.
        out = OutputChannel(newPath);
        out.writeLine("new line");
    }
    EXPECT_EQ(bytesOnDisk(oldPath), "old line\r\n");
    EXPECT_EQ(bytesOnDisk(newPath), "new line\r\n");
}

// The disk fills in the middle of the second line, then has room again (the
// user freed some before closing the error box): the file ends at a line's end
// meanwhile where the sink can take the part of the line back, and gets every
// line in order at the end either way.
class AFailedWrite : public ::testing::TestWithParam<bool> {};

TEST_P(AFailedWrite, IsTakenBackToTheLastWholeLineAndHandedOverAgain)
{
    const bool canTakeBack = GetParam();
    SinkRecord record;
    record.canTakeBack = canTakeBack;
    // The sink takes this many bytes and then fails: the header, its CR LF and 10 bytes of the
    // next line.
    record.failures.push_back({fileHeaderBytes.size() + 2 + 10, ENOSPC});
    OutputChannel out = outputToMemory("res.txt", record);
    out.writeLine(fileHeader);
    out.writeLine(row);
    out.writeLine();
    const auto error = runTimeErrorOf([&] { out.flush(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ErrorCode::DiskFull);
    EXPECT_EQ(error->text(), "Ошибка 61: запись в файл «res.txt» не удалась: на диске нет места");
    // A sink that can take bytes back is left at the end of the header line. The other keeps the
    // 10 bytes, and the channel must remember that they are written.
    EXPECT_EQ(record.bytes, fileHeaderBytes + "\r\n" + (canTakeBack ? "" : row.substr(0, 10)));
    out.writeLine(row);
    out.close();  // closing hands over what is left, in order
    // The same result for both sinks. In the first case the row is handed over again from its
    // start, in the second from its 11th byte, so that it is neither cut nor doubled. The empty
    // line and the row added after the failure follow in order.
    EXPECT_EQ(record.bytes, fileHeaderBytes + "\r\n" + row + "\r\n\r\n" + row + "\r\n");
    EXPECT_TRUE(record.closed);
}

INSTANTIATE_TEST_SUITE_P(Sinks, AFailedWrite, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "that_takes_back" : "that_cannot_take_back";
                         });

TEST(OutputChannel, AFileThatCannotGrowGetsItsLinesOnceItCan)
{
    // A file size limit makes write(2) fail on a real file, and lifting it
    // lets the same channel go on: no byte lost, none doubled, none out of order.
    const ScratchFolder folder;
    const std::string path = folder.file("res.txt");
    rlimit before{};
    // The limit holds for the whole process and would hit later tests as well, so the old one is
    // kept to be put back.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets
    // write(2) return an error that the channel can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    std::string expected;
    // Declared outside the block so that it can be examined after the limit and the signal handler
    // are restored. An ASSERT on it inside would leave the test with the limit still in force.
    std::optional<RunTimeError> error;
    {
        OutputChannel out(path);
        rlimit limited = before;
        // Only the soft limit is lowered. The hard one stays, and so the process may raise the
        // soft one again without special rights. A line takes 53 bytes, so 100 lets the first
        // through and cuts the second after 47.
        limited.rlim_cur = 100;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
        for (int k = 0; k < 5; ++k) {
            out.writeLine(row);
            expected += row + "\r\n";
        }
        error = runTimeErrorOf([&] { out.flush(); });
        // The first line whole, nothing of the second, which the limit cut.
        EXPECT_EQ(bytesOnDisk(path), expected.substr(0, row.size() + 2));
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0);
        // Nothing is written again by the test: the four lines that did not get through are still
        // held by the channel.
        out.flush();
        EXPECT_EQ(bytesOnDisk(path), expected);
    }
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ErrorCode::DiskFull);
    // The error has the code of a full disk, but its words must name the exceeded size, because
    // freeing space would not help here.
    EXPECT_TRUE(contains(error->what(), "превысил")) << error->what();
    EXPECT_EQ(bytesOnDisk(path), expected);
}

// Records the size of every write it is handed.
struct WriteSizes : ByteSink {
    // A reference, because the channel owns the sink and destroys it, while the test looks at the
    // record afterwards.
    std::vector<std::string>& writes;
    explicit WriteSizes(std::vector<std::string>& w) : writes(w) {}
    TransferResult write(const char* data, std::size_t size) override
    {
        writes.emplace_back(data, size);
        return {size, 0};
    }
    int close() override { return 0; }
};

TEST(OutputChannel, HandsOverWholeLinesOnly)
{
    // So that a kill in the middle of a long run leaves the file at a line's end.
    std::vector<std::string> writes;
    {
        OutputChannel out(std::make_unique<WriteSizes>(writes), "res.txt");
        for (int k = 0; k < 200'000; ++k)
            out.writeLine(row + std::to_string(k));
        out.flush();
    }
    ASSERT_GT(writes.size(), 1U);  // the channel handed some over before the end
    for (const std::string& bytes : writes) {
        EXPECT_TRUE(bytes.ends_with("\r\n"));
        // A piece also has an upper size, so the lines are not gathered without limit during a
        // long run.
        EXPECT_LE(bytes.size(), OutputChannel::pieceSize);
    }
}

TEST(OutputChannel, ALineLongerThanAPieceGoesWholeAndAlone)
{
    std::vector<std::string> writes;
    // Ten bytes more than a piece may hold, even without the line end, so the two rules of the
    // test before this one, whole lines and a limited size, cannot both be kept. The whole line
    // wins.
    const std::string longLine(OutputChannel::pieceSize + 10, 'x');
    {
        OutputChannel out(std::make_unique<WriteSizes>(writes), "res.txt");
        out.writeLine(row);
        out.writeLine(longLine);
        out.writeLine(row);
    }
    // The row that was waiting goes out first and by itself, then the long line in one write, and
    // the last row when the channel is destroyed.
    EXPECT_EQ(writes, (std::vector<std::string>{row + "\r\n", longLine + "\r\n", row + "\r\n"}));
}

TEST(OutputChannel, APieceThatFailsInALongRunLeavesEveryLineToTheNextFlush)
{
    // The disk fills in the second line of the run's first piece and is still
    // full at its end; the run writes all its lines without an error, the
    // flush at its end reports it, and once there is room again every line
    // arrives in order.
    SinkRecord record;
    // The first failure comes after 100 bytes. The first line has 54 with its number and line end,
    // so the failure lies within the second. The next failure takes no byte at all and is meant
    // for the flush.
    record.failures.push_back({100, ENOSPC});
    record.failures.push_back({0, ENOSPC});
    OutputChannel out = outputToMemory("res.txt", record);
    std::string expected;
    // Five pieces' worth of lines, so the run goes on long after the piece that failed. writeLine
    // must not throw for it, as nothing here would catch that.
    for (int k = 0; expected.size() < 5 * OutputChannel::pieceSize; ++k) {
        out.writeLine(row + std::to_string(k));
        expected += row + std::to_string(k) + "\r\n";
    }
    const std::string firstLine = expected.substr(0, expected.find("\r\n") + 2);
    ASSERT_LT(firstLine.size(), 100U);
    // The run has made one failed attempt and then left the sink alone. Had it tried again with a
    // later piece, it would have used up the second failure, and the flush below would have
    // nothing to report.
    EXPECT_EQ(record.bytes, firstLine);  // the part of the second is taken back
    const auto error = runTimeErrorOf([&] { out.flush(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ErrorCode::DiskFull);
    EXPECT_EQ(record.bytes, firstLine);
    out.flush();
    EXPECT_EQ(record.bytes, expected);
}

TEST(OutputChannel, ASecondChannelOnTheSameFileIsRefusedAndTouchesNothing)
{
    const ScratchFolder folder;
    const std::string path = folder.file("res.txt");
    OutputChannel first(path);
    first.writeLine(row);
    first.flush();
    // Opening normally empties the file, so the channel has to find out that the file is taken
    // before it empties it. The check of the bytes below shows that the first channel's line is
    // still there.
    const auto error = runTimeErrorOf([&] { OutputChannel second(path); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ErrorCode::PermissionDenied);
    EXPECT_TRUE(contains(error->what(), "«res.txt»") || contains(error->what(), "«" + path + "»"));
    // The message names the folder as well, since copies of the program in different folders may
    // write files of the same name.
    EXPECT_TRUE(contains(error->what(), "«" + folder.path().string() + "»")) << error->what();
    EXPECT_TRUE(contains(error->what(), "занят другой запущенной копией программы"))
        << error->what();
    EXPECT_EQ(bytesOnDisk(path), row + "\r\n");
    first.close();
    OutputChannel third(path);  // once the first is closed, the file is free
    EXPECT_EQ(bytesOnDisk(path), "");
}

TEST(OutputChannel, AFileEmptiedByAnotherProgramGetsNoGap)
{
    const ScratchFolder folder;
    const std::string path = folder.file("res.txt");
    OutputChannel out(path);
    out.writeLine(row);
    out.flush();
    // The channel has already written 53 bytes. A write at that old position would leave a gap of
    // 53 zero bytes before the new line, so the channel must write at the file's present end.
    std::filesystem::resize_file(path, 0);
    out.writeLine("after");
    out.flush();
    EXPECT_EQ(bytesOnDisk(path), "after\r\n");
}

}  // namespace
}  // namespace decayfit
