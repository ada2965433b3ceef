// 16-bit counter arithmetic: a result outside -32768..32767 is the overflow
// error, never a wrap-around.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "runtime/int16.h"
#include "runtime/run_time_error.h"
#include "tests/support/run_time_error_of.h"

namespace decayfit {
namespace {

// Checks that add16 gives the exact sum up to both ends of the 16-bit range and raises an error
// past them, and that forOneTo calls its body with 1 to n in order. Both tests run over tables of
// cases. In a Sum, an empty expected value selects the error path, where runTimeErrorOf returns
// the raised error for comparison.
struct Sum {
    std::int16_t a;
    std::int16_t b;
    std::optional<std::int16_t> expected;  // nothing: overflow
};

void PrintTo(const Sum& s, std::ostream* os)
{
    *os << s.a << " + " << s.b;
}

class Add16 : public ::testing::TestWithParam<Sum> {};

TEST_P(Add16, AddsOrOverflows)
{
    const Sum& s = GetParam();
    if (s.expected) {
        EXPECT_EQ(add16(s.a, s.b), *s.expected);
        return;
    }
    const auto error = testing::runTimeErrorOf([&] { (void)add16(s.a, s.b); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ErrorCode::Overflow);
    EXPECT_EQ(error->number(), 6);
}

// The limits are not symmetric: -16384 twice is -32768 and fits, 16384 twice is 32768 and does
// not.
INSTANTIATE_TEST_SUITE_P(
    Sums, Add16,
    ::testing::Values(Sum{0, 0, 0}, Sum{1, 1, 2}, Sum{32766, 1, 32767}, Sum{32767, 0, 32767},
                      Sum{-32767, -1, -32768}, Sum{-32768, 32767, -1}, Sum{32767, -32768, -1},
                      Sum{-16384, -16384, -32768}, Sum{32767, 1, std::nullopt},
                      Sum{1, 32767, std::nullopt}, Sum{16384, 16384, std::nullopt},
                      Sum{-32768, -1, std::nullopt}, Sum{-32768, -32768, std::nullopt},
                      Sum{32767, 32767, std::nullopt}));

struct CountCase {
    std::int16_t n;
    int passes;
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << "n = " << c.n;
}

class ForOneTo : public ::testing::TestWithParam<CountCase> {};

TEST_P(ForOneTo, VisitsOneToNInOrderWithoutOverflow)
{
    const CountCase& c = GetParam();
    int passes = 0;
    // Starting at 0 makes the first visit have to be 1. For n of 0 or less the body must not run
    // at all.
    int last = 0;
    forOneTo(c.n, [&](std::int16_t k) {
        // last is an int, so after 32767 the next expected value is 32768, which no 16-bit k can
        // equal: a counter that wraps fails here.
        EXPECT_EQ(k, last + 1);
        last = k;
        ++passes;
    });
    EXPECT_EQ(passes, c.passes);
}

// 32767 is the largest count: the counter must stop there, not step to 32768.
INSTANTIATE_TEST_SUITE_P(Counts, ForOneTo,
                         ::testing::Values(CountCase{-32768, 0}, CountCase{-1, 0}, CountCase{0, 0},
                                           CountCase{1, 1}, CountCase{2, 2},
                                           CountCase{32767, 32767}));

}  // namespace
}  // namespace decayfit
