// Arrays of singles with bounds 0..n, every element 0, every access checked.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/run_time_error.h"
#include "runtime/single_array.h"
#include "tests/support/run_time_error_of.h"

namespace decayfit {
namespace {

using testing::contains;
using testing::runTimeErrorOf;

// Runs the same checks on arrays of several upper bounds: fresh elements are zero, stored values
// stay, and a bad index raises error 9 without touching the contents. Plain tests then cover
// negative upper bounds and the independence of one array from an earlier one.
class SingleArrayBounds : public ::testing::TestWithParam<std::int16_t> {};

TEST_P(SingleArrayBounds, HoldsZerosFromZeroToTheUpperBound)
{
    const std::int16_t n = GetParam();
    const SingleArray a(n);
    // The counter is an int because a 16-bit one could never exceed an upper bound of 32767, and
    // the loop would not end.
    for (int i = 0; i <= n; ++i) {
        ASSERT_EQ(a.at(i), 0.0F) << i;
        // Negative zero compares equal to 0.0F, so the sign needs its own check.
        ASSERT_FALSE(std::signbit(a.at(i))) << i;
    }
}

TEST_P(SingleArrayBounds, KeepsWhatIsStored)
{
    const std::int16_t n = GetParam();
    SingleArray a(n);
    for (int i = 0; i <= n; ++i)
        a.at(i) = static_cast<float>(i) + 0.5F;
    // Reading through a const reference tests the const at() as well.
    const SingleArray& view = a;
    for (int i = 0; i <= n; ++i)
        ASSERT_EQ(view.at(i), static_cast<float>(i) + 0.5F) << i;
}

TEST_P(SingleArrayBounds, IndexOutsideTheBoundsIsSubscriptOutOfRange)
{
    const std::int16_t n = GetParam();
    SingleArray a(n);
    const SingleArray& view = a;
    // n + 1 is computed as int, so for 32767 it is 32768 and does not wrap to a negative index.
    for (const int index : {-1, n + 1, n + 2, INT_MIN, INT_MAX}) {
        const auto error = runTimeErrorOf([&] { a.at(index) = 1.0F; });
        ASSERT_TRUE(error) << index;
        EXPECT_EQ(error->number(), 9) << index;
        EXPECT_TRUE(contains(error->what(), std::to_string(index))) << error->what();
        EXPECT_TRUE(contains(error->what(), "0.." + std::to_string(n))) << error->what();
        const auto constError = runTimeErrorOf([&] { (void)view.at(index); });
        ASSERT_TRUE(constError) << index;
        EXPECT_EQ(constError->number(), 9) << index;
    }
    for (int i = 0; i <= n; ++i)
        ASSERT_EQ(view.at(i), 0.0F) << "a refused access changed element " << i;
}

// Bound 0 gives an array of one element; 32767 is the largest value the parameter type holds.
INSTANTIATE_TEST_SUITE_P(UpperBounds, SingleArrayBounds,
                         ::testing::Values<std::int16_t>(0, 1, 2, 100, 32767));

TEST(SingleArray, UpperBoundBelowZeroIsSubscriptOutOfRange)
{
    // Even -1, which could be taken for an empty array, is refused when the array is built.
    for (const std::int16_t upper : {std::int16_t{-1}, std::int16_t{-2}, std::int16_t{-32768}}) {
        const auto error = runTimeErrorOf([&] { SingleArray a(upper); });
        ASSERT_TRUE(error) << upper;
        EXPECT_EQ(error->number(), 9) << upper;
        EXPECT_TRUE(contains(error->what(), std::to_string(upper))) << error->what();
    }
}

TEST(SingleArray, EachArrayIsFresh)
{
    {
        // This array is gone before the next one is built, so the new one may get the same memory;
        // a missing clear could then show the old 7.
        SingleArray a(3);
        a.at(2) = 7.0F;
    }
    const SingleArray b(3);
    EXPECT_EQ(b.at(2), 0.0F);
}

}  // namespace
}  // namespace decayfit
