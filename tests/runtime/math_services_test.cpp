// ln, exp and power, and the check point that turns floating-point faults
// into the run-time errors invalid operation, division by zero and overflow.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "runtime/math_services.h"
#include "runtime/run_time_error.h"
#include "tests/support/run_time_error_of.h"

namespace decayfit {
namespace {

using testing::contains;
using testing::runTimeErrorOf;

// Checks the rounding helpers, logarithm, exponential, square and CheckPoint at the edges of their
// ranges and on random values. Expected results come from long double functions, from the C
// library or from plain double arithmetic. A CheckPoint is used in two stages: divide, note and
// store return their value even when it is faulty, and a later check raises the first fault since
// the check before it. runTimeErrorOf returns the raised error, so that its code, number and text
// can be compared.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
// FLT_MAX + half an ulp: the smallest magnitude that no longer rounds to a finite single.
constexpr double singleOverflow = 340282356779733661637539395458142568448.0;

// ---------------------------------------------------------------------------
// ln, exp, power

// The double nearest to the long double, or nothing where the long double's
// own error could put the exact value on the other side of a midpoint.
std::optional<double> roundedWhereCertain(long double exact)
{
    // The cast rounds to the nearest double, and what follows decides whether that rounding can be
    // relied on.
    const auto nearest = static_cast<double>(exact);
    // The neighbours are held as long doubles so that the midpoints, which need more bits than a
    // double has, come out exact.
    const long double below = std::nextafter(nearest, -inf);
    const long double above = std::nextafter(nearest, inf);
    const long double lowMidpoint = (below + nearest) / 2;
    const long double highMidpoint = (above + nearest) / 2;
    // An allowance of eight units of long double precision for the error of the long double
    // function. Half the gap between doubles is roughly 500 to 1000 such units, so about one
    // result in a hundred is too close to call.
    const long double slack = std::fabs(exact) * 8 * LDBL_EPSILON;
    if (exact - lowMidpoint <= slack || highMidpoint - exact <= slack)
        return std::nullopt;
    return nearest;
}

TEST(CorrectlyRounded, LnAndExpAreTheNearestDoubles)
{
    // Against long double ln and exp, 11 bits more precise: every case they
    // can decide. The C library's own double results differ in some.
    std::mt19937_64 random(7);
    // Drawing the logarithm and not the value spreads y evenly over the magnitudes, from about
    // 1e-304 to 1e304, all of them normal doubles.
    std::uniform_real_distribution<double> logs(-700.0, 700.0);
    // The range of exp from the smallest subnormal to just under the largest double: e^709 is
    // about 8.2e307.
    std::uniform_real_distribution<double> arguments(-745.0, 709.0);
    int decided = 0;
    for (int i = 0; i < 200'000; ++i) {
        const double y = std::exp(logs(random));
        if (const auto expected = roundedWhereCertain(std::log(static_cast<long double>(y)))) {
            ASSERT_EQ(correctlyRoundedLn(y), *expected) << std::hexfloat << y;
            ++decided;
        }
        const double x = arguments(random);
        if (const auto expected = roundedWhereCertain(std::exp(static_cast<long double>(x)))) {
            ASSERT_EQ(correctlyRoundedExp(x), *expected) << std::hexfloat << x;
            ++decided;
        }
    }
    // Of 400,000 tries, two in each round, at most 2.5 percent may stay undecided. If
    // roundedWhereCertain gave up more often, the test would compare too little and should fail.
    EXPECT_GT(decided, 390'000);
    // Where a double result is subnormal it is rounded once, as a double's.
    EXPECT_EQ(correctlyRoundedExp(-745.0), std::exp(-745.0));
    EXPECT_EQ(correctlyRoundedExp(-740.0), std::exp(-740.0));
    EXPECT_EQ(correctlyRoundedLn(1.0), 0.0);
}

TEST(SingleIsCertain, UnlessANeighbourOfTheResultStoresAnotherSingle)
{
    // 1 + 2^-24 lies halfway between the singles 1 and 1 + 2^-23: one unit
    // of the double either way decides between them.
    const double halfway = 1.0 + std::ldexp(1.0, -24);
    // The tie itself goes to the even single, 1, but the next double above goes to 1 + 2^-23, so
    // an error of one unit would change the stored value.
    EXPECT_FALSE(singleIsCertain(halfway, roundToSingle));
    EXPECT_TRUE(singleIsCertain(1.5, roundToSingle));
    // Now 2^-40 above the midpoint, thousands of double units away, so both neighbours round up as
    // the value does.
    EXPECT_TRUE(singleIsCertain(std::nextafter(halfway, inf) + std::ldexp(1.0, -40), roundToSingle));
    // Any function of the result: a sum that the result decides.
    const auto sum = [](double r) { return roundToSingle(r - 0.5); };
    // Subtracting 0.5 leaves 1 + 2^-24, the same tie as above. The result itself need not be near
    // a midpoint for the function of it to be uncertain.
    EXPECT_FALSE(singleIsCertain(1.5 + std::ldexp(1.0, -24), sum));
    EXPECT_TRUE(singleIsCertain(1.75, sum));
}

TEST(RoundToSingle, GoesToInfinityOnlyPastHalfAUnitBeyondTheLargestSingle)
{
    EXPECT_EQ(roundToSingle(static_cast<double>(FLT_MAX)), FLT_MAX);
    // The last double below the tie still rounds down to the largest finite single.
    EXPECT_EQ(roundToSingle(std::nextafter(singleOverflow, 0.0)), FLT_MAX);
    // The tie goes to the even side, which here is 2^128 and no longer a finite single.
    EXPECT_EQ(roundToSingle(singleOverflow), HUGE_VALF);
    EXPECT_EQ(roundToSingle(-singleOverflow), -HUGE_VALF);
    EXPECT_EQ(roundToSingle(1e300), HUGE_VALF);
    EXPECT_EQ(roundToSingle(1e-50), 0.0F);
    // NaN compares unequal to itself, so it needs isnan and not EXPECT_EQ.
    EXPECT_TRUE(std::isnan(roundToSingle(nan)));
}

TEST(Ln, OfZeroOrLessIsAnInvalidArgument)
{
    // Negative zero is listed because it is not less than zero: a check for the sign alone or for
    // v < 0 alone would miss a case.
    for (const double v : {0.0, -0.0, -1.0, -1e-300, -inf}) {
        const auto error = runTimeErrorOf([&] { (void)checkedLn(v); });
        ASSERT_TRUE(error) << v;
        EXPECT_EQ(error->code(), ErrorCode::InvalidArgument) << v;
        EXPECT_EQ(error->number(), 5);
    }
    const auto error = runTimeErrorOf([] { (void)checkedLn(-2.5); });
    ASSERT_TRUE(error);
    // The message must carry the argument, so the user can see which value was refused.
    EXPECT_TRUE(contains(error->what(), "-2.5")) << error->what();
}

TEST(Ln, OfPositiveValuesIsTheNaturalLogarithm)
{
    EXPECT_EQ(checkedLn(1.0), 0.0);
    EXPECT_EQ(checkedLn(1000.0), std::log(1000.0));
    EXPECT_EQ(checkedLn(static_cast<double>(500.0F)), std::log(500.0));
    // The decimal reads back as the smallest subnormal, so both sides take the logarithm of the
    // same double.
    EXPECT_EQ(checkedLn(std::numeric_limits<double>::denorm_min()), std::log(4.9406564584124654e-324));
    EXPECT_EQ(checkedLn(DBL_MAX), std::log(DBL_MAX));
}

TEST(Exp, BeyondTheDoubleRangeIsAnOverflow)
{
    // 710 is just past the limit: e^710 is about 2.2e308 and the largest double about 1.8e308.
    for (const double v : {710.0, 1000.0, 1e300}) {
        const auto error = runTimeErrorOf([&] { (void)checkedExp(v); });
        ASSERT_TRUE(error) << v;
        EXPECT_EQ(error->code(), ErrorCode::Overflow) << v;
    }
}

TEST(Exp, InRangeAndUnderflowAreNoFault)
{
    EXPECT_EQ(exp(0.0), 1.0);
    EXPECT_EQ(exp(709.0), std::exp(709.0));
    EXPECT_EQ(exp(-0.693), std::exp(-0.693));
    // A result too small for a double becomes zero without an error, unlike one that is too large.
    EXPECT_EQ(exp(-1000.0), 0.0);
    // e^-740 is about 4e-322, which is still above zero but below the smallest normal double.
    const double subnormal = exp(-740.0);
    EXPECT_GT(subnormal, 0.0);
    EXPECT_LT(subnormal, DBL_MIN);
}

TEST(Square, SquareOfASingleIsExact)
{
    // The square of a 24-bit mantissa needs 48 bits: exact in a double.
    std::mt19937 random(11);
    for (int i = 0; i < 200'000; ++i) {
        // Random bits instead of a random value, so that singles of very different exponents and
        // both signs turn up. Infinities and NaN turn up too and are skipped below.
        const std::uint32_t bits = random();
        float f;
        // memcpy reinterprets the bits without breaking the aliasing rules, as a pointer cast
        // would.
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f) || std::fabs(f) < 1e-30F)
            continue;  // squares of tinier singles lose bits as double subnormals
        const double d = f;
        ASSERT_EQ(square(d), d * d) << f;
    }
    EXPECT_EQ(square(-3.0), 9.0);
    // About 1.2e77, far inside the range of a double, so even the largest single has a finite
    // square.
    EXPECT_EQ(square(static_cast<double>(FLT_MAX)),
              static_cast<double>(FLT_MAX) * static_cast<double>(FLT_MAX));
    EXPECT_EQ(square(0.1F), static_cast<double>(0.1F) * static_cast<double>(0.1F));
}

// ---------------------------------------------------------------------------
// Check point

struct Faults {
    // compute does its arithmetic on the check point it is given and does not call check; the test
    // does that afterwards.
    const char* name;
    std::function<void(CheckPoint&)> compute;
    std::optional<ErrorCode> expected;  // nothing: no fault
};

void PrintTo(const Faults& f, std::ostream* os)
{
    *os << f.name;
}

class CheckPointFaults : public ::testing::TestWithParam<Faults> {};

// The text passed to check must appear in the message, so an error tells at which point of the
// calculation it was raised.
TEST_P(CheckPointFaults, RaiseTheFirstFault)
{
    CheckPoint point;
    GetParam().compute(point);
    if (!GetParam().expected) {
        // check is called in the faultless case too, since a fault shows itself there and not in
        // the operations.
        EXPECT_NO_THROW(point.check("суммы"));
        return;
    }
    const auto error = runTimeErrorOf([&] { point.check("суммы"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), *GetParam().expected) << error->what();
    EXPECT_TRUE(contains(error->what(), "суммы")) << error->what();
}

// The kind of fault depends on the operands as well as on the result. 1 by 0 and 1e308 by 1e-10
// both give infinity, but the first is a division by zero and the second an overflow, while 0 by 0
// is an invalid operation. Results that are too small, such as 1e-318 from 1e-308 by 1e10, are no
// fault.
INSTANTIATE_TEST_SUITE_P(
    Single, CheckPointFaults,
    ::testing::Values(
        Faults{"Nothing", [](CheckPoint&) {}, std::nullopt},
        Faults{"ZeroByZero", [](CheckPoint& p) { p.divide(0.0, 0.0); }, ErrorCode::InvalidOperation},
        Faults{"NegativeZeroByZero", [](CheckPoint& p) { p.divide(-0.0, 0.0); },
               ErrorCode::InvalidOperation},
        Faults{"OneByZero", [](CheckPoint& p) { p.divide(1.0, 0.0); }, ErrorCode::DivisionByZero},
        Faults{"MinusOneByZero", [](CheckPoint& p) { p.divide(-1.0, 0.0); }, ErrorCode::DivisionByZero},
        Faults{"OneByNegativeZero", [](CheckPoint& p) { p.divide(1.0, -0.0); },
               ErrorCode::DivisionByZero},
        Faults{"TinyByZero", [](CheckPoint& p) { p.divide(DBL_TRUE_MIN, 0.0); },
               ErrorCode::DivisionByZero},
        Faults{"QuotientOverflows", [](CheckPoint& p) { p.divide(1e308, 1e-10); }, ErrorCode::Overflow},
        Faults{"QuotientUnderflows", [](CheckPoint& p) { p.divide(1e-308, 1e10); }, std::nullopt},
        Faults{"OrdinaryQuotient", [](CheckPoint& p) { p.divide(1.0, 3.0); }, std::nullopt},
        Faults{"NoteOfInfinity", [](CheckPoint& p) { p.note(inf); }, ErrorCode::Overflow},
        Faults{"NoteOfMinusInfinity", [](CheckPoint& p) { p.note(-inf); }, ErrorCode::Overflow},
        Faults{"NoteOfNaN", [](CheckPoint& p) { p.note(nan); }, ErrorCode::InvalidOperation},
        Faults{"NoteOfSubnormal", [](CheckPoint& p) { p.note(DBL_TRUE_MIN); }, std::nullopt},
        Faults{"NoteOfLargest", [](CheckPoint& p) { p.note(-DBL_MAX); }, std::nullopt},
        Faults{"StoreBeyondSingles", [](CheckPoint& p) { p.store(3.5e38); }, ErrorCode::Overflow},
        Faults{"StoreBelowSingles", [](CheckPoint& p) { p.store(-3.5e38); }, ErrorCode::Overflow},
        Faults{"StoreOfLargestDouble", [](CheckPoint& p) { p.store(DBL_MAX); }, ErrorCode::Overflow},
        Faults{"StoreAtHalfAnUlpPastTheLargestSingle",
               [](CheckPoint& p) { p.store(singleOverflow); }, ErrorCode::Overflow},
        Faults{"StoreAtMinusHalfAnUlpPastTheLargestSingle",
               [](CheckPoint& p) { p.store(-singleOverflow); }, ErrorCode::Overflow},
        Faults{"StoreJustBelowHalfAnUlpPast",
               [](CheckPoint& p) { p.store(std::nextafter(singleOverflow, 0.0)); }, std::nullopt},
        Faults{"StoreOfLargestSingle", [](CheckPoint& p) { p.store(FLT_MAX); }, std::nullopt},
        Faults{"StoreOfSubnormal", [](CheckPoint& p) { p.store(1e-40); }, std::nullopt},
        Faults{"StoreOfTooSmall", [](CheckPoint& p) { p.store(1e-50); }, std::nullopt},
        Faults{"StoreOfNaN", [](CheckPoint& p) { p.store(nan); }, ErrorCode::InvalidOperation},
        Faults{"StoreOfInfinity", [](CheckPoint& p) { p.store(inf); }, ErrorCode::Overflow}),
    [](const ::testing::TestParamInfo<Faults>& info) { return std::string(info.param.name); });

// Two operations before one check: the fault that came first is raised, whatever the kind of the
// second. Most pairs also stand in the reverse order, so that a fixed ranking of the kinds would
// fail.
INSTANTIATE_TEST_SUITE_P(
    FirstWins, CheckPointFaults,
    ::testing::Values(
        Faults{"DivisionByZeroThenInvalid",
               [](CheckPoint& p) {
                   p.divide(1.0, 0.0);
                   p.divide(0.0, 0.0);
               },
               ErrorCode::DivisionByZero},
        Faults{"InvalidThenDivisionByZero",
               [](CheckPoint& p) {
                   p.divide(0.0, 0.0);
                   p.divide(1.0, 0.0);
               },
               ErrorCode::InvalidOperation},
        Faults{"OverflowThenInvalid",
               [](CheckPoint& p) {
                   p.store(3.5e38);
                   p.note(nan);
               },
               ErrorCode::Overflow},
        Faults{"InvalidThenOverflow",
               [](CheckPoint& p) {
                   p.note(nan);
                   p.store(3.5e38);
               },
               ErrorCode::InvalidOperation},
        Faults{"UnderflowThenDivisionByZero",
               [](CheckPoint& p) {
                   // Underflow is no fault and takes no place, so the division after it is the
                   // first one.
                   p.store(1e-50);
                   p.divide(5.0, 0.0);
               },
               ErrorCode::DivisionByZero},
        Faults{"QuotientOverflowThenDivisionByZero",
               [](CheckPoint& p) {
                   // 1e600 is beyond the double range: an overflow with a divisor that is not
                   // zero.
                   p.divide(1e300, 1e-300);
                   p.divide(5.0, 0.0);
               },
               ErrorCode::Overflow}),
    [](const ::testing::TestParamInfo<Faults>& info) { return std::string(info.param.name); });

// A fault does not interrupt the calculation: store and divide go on returning infinity or NaN,
// and the exception comes at check.
TEST(CheckPoint, ReturnsTheComputedValues)
{
    CheckPoint point;
    EXPECT_EQ(point.divide(1.0, 4.0), 0.25);
    EXPECT_EQ(point.note(2.5), 2.5);
    EXPECT_EQ(point.store(0.1), 0.1F);
    EXPECT_EQ(point.store(FLT_MAX), FLT_MAX);
    EXPECT_EQ(point.store(std::nextafter(singleOverflow, 0.0)), FLT_MAX);
    EXPECT_EQ(point.store(-std::nextafter(singleOverflow, 0.0)), -FLT_MAX);
    EXPECT_EQ(point.store(1e-40), 1e-40F);
    EXPECT_EQ(point.store(1e-50), 0.0F);
    // The values so far include subnormals and a zero from underflow, and still nothing may be
    // raised. From here on the operations are faulty ones.
    EXPECT_NO_THROW(point.check("I0"));
    EXPECT_EQ(point.store(singleOverflow), std::numeric_limits<float>::infinity());
    EXPECT_EQ(point.store(-3.5e38), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(point.divide(1.0, 0.0), inf);
    EXPECT_TRUE(std::isnan(point.divide(0.0, 0.0)));
    EXPECT_THROW(point.check("I0"), RunTimeError);
}

// check must forget the fault even though it leaves by an exception. Otherwise the rule that the
// first fault wins would report the old one again at later checks.
TEST(CheckPoint, StartsAfreshAfterEachCheck)
{
    CheckPoint point;
    point.divide(1.0, 0.0);
    EXPECT_THROW(point.check("T"), RunTimeError);
    EXPECT_NO_THROW(point.check("T"));  // the fault was raised once
    point.divide(0.0, 0.0);
    const auto error = runTimeErrorOf([&] { point.check("T"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ErrorCode::InvalidOperation);  // not the earlier division by zero
}

}  // namespace
}  // namespace decayfit
