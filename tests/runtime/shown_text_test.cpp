// How outside bytes show in messages: names and items escaped where a
// terminal would act on them or a reader would not see them.
#include <gtest/gtest.h>

#include <string>

#include "runtime/shown_text.h"

namespace decayfit {
namespace {

using namespace std::string_literals;

// Checks how raw bytes become displayable text, and how that text is cut to a limit. The first
// table gives shownText() more room than any row needs, so only the escaping matters; the second
// gives tight limits and also checks how many input bytes were used up. Both tables feed a
// parameterised body that compares exact strings.
struct ShownCase {
    const char* name;
    std::string bytes;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* os)
{
    *os << c.name;
}

class Shown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(Shown, EscapesWhatCannotShowAsItIs)
{
    const ShownCase& c = GetParam();
    std::size_t used = 0;
    // The limit of 1000 is far above the longest row, so nothing may be cut and all the input must
    // be used.
    EXPECT_EQ(shownText(c.bytes, 1000, &used), c.shown);
    // The count is of input bytes, not of shown characters: the latin1_byte row has 8 bytes but
    // shows as 11 characters.
    EXPECT_EQ(used, c.bytes.size());
    EXPECT_EQ(shownText(c.bytes), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Shown,
    ::testing::Values(
        ShownCase{"plain", "input_ba.txt", "input_ba.txt"},
        ShownCase{"cyrillic_utf8", "отсчёты 1.txt", "отсчёты 1.txt"},
        ShownCase{"latin1_byte", "lat\xE9.txt", "lat\\xE9.txt"},
        ShownCase{"cp1251_letters", "\xEE\xF2\xF1\xF7\xB8\xF2.txt", "\\xEE\\xF2\\xF1\\xF7\\xB8\\xF2.txt"},
        ShownCase{"escape_sequence", "a\x1B[31mred\x1B[0m.txt", "a\\x1B[31mred\\x1B[0m.txt"},
        ShownCase{"title_sequence", "\x1B]0;owned\x07.txt", "\\x1B]0;owned\\x07.txt"},
        ShownCase{"newline_and_return", "a\nb\r.txt", "a\\x0Ab\\x0D.txt"},
        ShownCase{"tab_and_nul", "a\tb\0c"s, "a\\x09b\\x00c"},
        ShownCase{"delete", "a\x7F.txt", "a\\x7F.txt"},
        ShownCase{"c1_control_in_utf8", "a\xC2\x9B" "2J", "a\\u009B2J"},
        ShownCase{"lone_c1_byte", "a\x9B" "2J", "a\\x9B2J"},
        ShownCase{"overlong_slash", "a\xC0\xAF", "a\\xC0\\xAF"},
        ShownCase{"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        ShownCase{"cut_sequence", "я\xD1", "я\\xD1"},
        ShownCase{"right_to_left_override", "a\xE2\x80\xAEtxt.exe", "a\\u202Etxt.exe"},
        ShownCase{"zero_width_space", "a\xE2\x80\x8B.txt", "a\\u200B.txt"},
        ShownCase{"emoji_shows", "\xF0\x9F\x93\x88.txt", "\xF0\x9F\x93\x88.txt"},
        ShownCase{"backslash_stays", "a\\b.txt", "a\\b.txt"},
        ShownCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

struct LimitCase {
    const char* name;
    std::string bytes;
    std::size_t limit;
    std::string shown;
    // Less than the size of the input means that something was left out: "abcdefg" at limit 5 uses
    // 5 of its 7 bytes.
    std::size_t used;  // bytes that went in
};

void PrintTo(const LimitCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShownWithin : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ShownWithin, StopsBeforeTheLimitAtAWholeCharacter)
{
    const LimitCase& c = GetParam();
    std::size_t used = 0;
    EXPECT_EQ(shownText(c.bytes, c.limit, &used), c.shown);
    EXPECT_EQ(used, c.used);
}

// The limit counts shown characters, so four two-byte letters fill a limit of 4 and use 8 bytes.
// An escaped control byte takes 4 places: after "ab" it would need 6 of 5 and stays out, after "a"
// it fits exactly.
INSTANTIATE_TEST_SUITE_P(
    Limits, ShownWithin,
    ::testing::Values(LimitCase{"ascii", "abcdefg", 5, "abcde", 5},
                      LimitCase{"exactly_the_limit", "abcde", 5, "abcde", 5},
                      LimitCase{"utf8_counts_as_one", "яяяяяя", 4, "яяяя", 8},
                      // An escape is never cut: it goes in whole or not at all.
                      LimitCase{"escape_that_does_not_fit", "ab\x1B", 5, "ab", 2},
                      LimitCase{"escape_that_fits", "a\x1B", 5, "a\\x1B", 2},
                      LimitCase{"long_escape", "a\xF3\xA0\x80\x81", 9, "a", 1}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace decayfit
