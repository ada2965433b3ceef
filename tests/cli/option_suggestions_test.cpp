// The nearest known option to a misspelled one, and dashes that are no hyphens.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "cli/option_suggestions.h"

namespace decayfit {
namespace {

// The edits may fall anywhere in the word, and an empty word costs one edit for each letter of the
// other, so "" is 4 from "plot".
TEST(EditDistance, CountsAChangeAnInsertionADeletionAndASwapAsOne)
{
    EXPECT_EQ(editDistance("fit", "fit"), 0U);
    EXPECT_EQ(editDistance("fitt", "fit"), 1U);
    EXPECT_EQ(editDistance("fi", "fit"), 1U);
    EXPECT_EQ(editDistance("fot", "fit"), 1U);
    // One swap of neighbours, "ro" for "or"; counted as two changed letters it would be 2.
    EXPECT_EQ(editDistance("fromat", "format"), 1U);
    EXPECT_EQ(editDistance("", "plot"), 4U);
    EXPECT_EQ(editDistance("backgroud", "background"), 1U);
    EXPECT_EQ(editDistance("stile", "style"), 1U);
    // Three changes, as no letter stands in its place before the "l": t to s, i to t, t to y.
    EXPECT_EQ(editDistance("title", "style"), 3U);
}

TEST(NearestName, SuggestsWithinTheLimitOfTheNamesLength)
{
    const std::vector<std::string_view> names{"fit",    "format",     "plot",
                                              "report", "background", "background-error"};
    // nearestName gives an index into `names`, or nothing; "none" is not among the names, so it
    // can't be mistaken for a suggestion.
    const auto nearest = [&](std::string_view given) -> std::string_view {
        const auto k = nearestName(given, names);
        return k ? names[*k] : std::string_view("none");
    };
    EXPECT_EQ(nearest("fitt"), "fit");
    EXPECT_EQ(nearest("plto"), "plot");
    EXPECT_EQ(nearest("formt"), "format");
    EXPECT_EQ(nearest("backgroud"), "background");
    // Two letters are missing, a "c" and an "r"; in a name this long two slips are still within
    // the limit.
    EXPECT_EQ(nearest("bakground-eror"), "background-error");
    // Two slips in a name of four letters are another word.
    EXPECT_EQ(nearest("flat"), "none");
    EXPECT_EQ(nearest("x"), "none");
    EXPECT_EQ(nearest("frobnicate"), "none");
    // Cut short: only where one name begins so.
    EXPECT_EQ(nearest("rep"), "report");
    // Both "background" and "background-error" begin so, and neither is picked over the other.
    EXPECT_EQ(nearest("back"), "none");
}

TEST(TypesetDashes, AreFoundOnlyWhereOneIsNoHyphen)
{
    const struct {
        std::string_view argument;
        std::string_view dashes;  // empty: none found
        std::string_view rest;
    } cases[] = {
        {"\u2013fit", "\u2013", "fit"},
        {"\u2014fit", "\u2014", "fit"},
        {"\u2212fit", "\u2212", "fit"},
        {"\u2013\u2013plot", "\u2013\u2013", "plot"},
        {"\u2013-plot", "\u2013-", "plot"},
        {"-\u2014plot", "-\u2014", "plot"},
        {"\u2013", "\u2013", ""},
        {"--fit", "", ""},
        {"-h", "", ""},
        {"a\u2013b.txt", "", ""},
    };
    for (const auto& c : cases) {
        const auto found = typesetDashes(c.argument);
        // No dashes expected means that the whole result must be absent, not a result with empty
        // parts.
        if (c.dashes.empty()) {
            EXPECT_FALSE(found) << c.argument;
            continue;
        }
        // Stops the test here when nothing was found, since the next lines dereference `found`.
        ASSERT_TRUE(found) << c.argument;
        EXPECT_EQ(found->dashes, c.dashes);
        EXPECT_EQ(found->rest, c.rest);
    }
}

}  // namespace
}  // namespace decayfit
