/*
 * Checks the fit dorvel, which draws a line through ln y to get I0 and T, and the law f, which is
 * evaluated from those two results. Table cases pass through makeSamples into arrays counted from
 * 1, dorvel writes its results into a FitResults, and f reads them from there. Most figures are
 * compared exactly, so a change in the order or precision of the arithmetic fails here even where
 * it is numerically harmless. Faults are caught by errorOf and told apart by their error code.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "fit/decay_model.h"
#include "runtime/run_time_error.h"

using namespace decayfit;

namespace {

// The count travels beside the arrays because dorvel takes it as an argument of its own. Being 16
// bits wide, it goes no higher than 32767.
struct Samples {
    SingleArray x;
    SingleArray y;
    std::int16_t n;
};

// The run-time error that `action` raises, if any.
template <typename Action>
std::optional<RunTimeError> errorOf(Action action)
{
    // Only RunTimeError is turned into a value. Any other exception passes through and fails the
    // test that called this.
    try {
        action();
    } catch (const RunTimeError& e) {
        return e;
    }
    return std::nullopt;
}

Samples makeSamples(const std::vector<std::pair<float, float>>& points)
{
    const auto n = static_cast<std::int16_t>(points.size());
    Samples s{SingleArray(n), SingleArray(n), n};
    for (std::size_t k = 0; k < points.size(); ++k) {
        // Samples start at index 1, so points[0] goes to index 1. Index 0 is not filled here.
        s.x.at(static_cast<int>(k) + 1) = points[k].first;
        s.y.at(static_cast<int>(k) + 1) = points[k].second;
    }
    return s;
}

// Expected values are the singles nearest to the decimal figures, so
// equality checks the last bit.
struct FitCase {
    const char* name;
    std::vector<std::pair<float, float>> points;
    float i0;
    float t;
    // These points are chosen freely: "two_points" checks f at 10 alone, though it is fitted to 0
    // and 10.
    std::vector<std::pair<float, float>> model;  // (x, f(x))
};

class DorvelExample : public ::testing::TestWithParam<FitCase> {};

TEST_P(DorvelExample, MatchesToTheLastBit)
{
    const FitCase& c = GetParam();
    Samples s = makeSamples(c.points);
    FitResults r;
    dorvel(s.x, s.y, s.n, r.I0, r.T);
    // EXPECT_FLOAT_EQ would accept a difference of a few units in the last place and hide the
    // rounding these cases are there to pin.
    EXPECT_EQ(r.I0, c.i0);
    EXPECT_EQ(r.T, c.t);
    for (const auto& [x, expected] : c.model)
        EXPECT_EQ(f(x, r), expected) << "f at x = " << x;
}

// T is -0.693 / slope. Halving over 10 gives a slope of -0.0693147 and so T = 9.99788, not 10.
// Growth keeps its sign: doubling over 1 gives a slope of 0.693147 and T = -0.99979.
INSTANTIATE_TEST_SUITE_P(
    Examples, DorvelExample,
    ::testing::Values(
        // Not 100 and 10: the sums and the slope are singles, and 0.693 stands for ln 2.
        FitCase{"two_points", {{0, 100}, {10, 50}}, 99.99995F, 9.997887F, {{10, 50.000008F}}},
        FitCase{"worked_example", {{0, 1000}, {10, 500}}, 999.9998F, 9.997878F,
                {{0, 999.9998F}, {10, 499.99997F}}},
        FitCase{"five_points",
                {{0, 1000}, {5, 710}, {10, 500}, {15, 355}, {20, 250}},
                1001.63446F,
                9.99788F,
                {{0, 1001.63446F}, {5, 708.2626F}, {10, 500.81735F}, {15, 354.13138F}, {20, 250.40874F}}},
        FitCase{"growing_gives_negative_half_life", {{0, 1}, {1, 2}, {2, 4}}, 1.0F, -0.9997877F,
                {{2, 3.9999998F}}},
        // Data picked so that one rounding rule changes the last bit: the
        // slope rounded to single before its use ...
        FitCase{"slope_is_a_single",
                {{15.8F, 304}, {32.9F, 94}, {23.3F, 215}, {8.6F, 505}},
                919.28894F,
                10.2697182F,
                {{15.8F, 316.529785F}, {32.9F, 99.8341446F}, {23.3F, 190.817566F}, {8.6F, 514.539795F}}},
        // ... x * ln y kept a double inside the sum ...
        FitCase{"product_stays_double",
                {{9.6F, 267}, {2.4F, 726}, {37.9F, 5}, {23.3F, 36}, {23.4F, 36}},
                1007.6391F,
                4.9131074F,
                {{9.6F, 260.153839F}, {37.9F, 4.80435276F}, {23.4F, 37.1426468F}}},
        // ... and -0.693 a double constant, not a single one.
        FitCase{"constant_is_a_double",
                {{22.3F, 42}, {16.8F, 98}, {22.8F, 43}},
                1100.82349F,
                4.80495071F,
                {{22.3F, 44.1489296F}, {16.8F, 97.5937042F}, {22.8F, 41.0772934F}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct FitErrorCase {
    const char* name;
    std::vector<std::pair<float, float>> points;
    ErrorCode code;
};

class DorvelError : public ::testing::TestWithParam<FitErrorCase> {};

TEST_P(DorvelError, RaisesAndStoresNothingBeforeTheSlope)
{
    const FitErrorCase& c = GetParam();
    Samples s = makeSamples(c.points);
    // 7 and 8 are marks that no case would produce, so finding them afterwards shows that neither
    // output was written before the error.
    float i0 = 7.0F;
    float t = 8.0F;
    const auto error = errorOf([&] { dorvel(s.x, s.y, s.n, i0, t); });
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->code(), c.code) << error->what();
    EXPECT_EQ(i0, 7.0F);
    EXPECT_EQ(t, 8.0F);
}

// The codes also fix which check comes first when a sample set has two faults. For the overflow of
// a square, 1.9e19 squared is 3.61e38, just past the largest single, about 3.4e38.
INSTANTIATE_TEST_SUITE_P(
    Faults, DorvelError,
    ::testing::Values(
        FitErrorCase{"no_samples", {}, ErrorCode::InvalidOperation},
        FitErrorCase{"one_sample_at_whole_time", {{2, 5}}, ErrorCode::InvalidOperation},
        // The rounded sums would give a denominator that is not 0 here; a
        // lone time still has no slope.
        FitErrorCase{"one_sample_at_a_tenth", {{0.1F, 5}}, ErrorCode::InvalidOperation},
        FitErrorCase{"all_at_one_time", {{3, 5}, {3, 4}}, ErrorCode::InvalidOperation},
        FitErrorCase{"all_at_one_fractional_time", {{0.1F, 5}, {0.1F, 4}, {0.1F, 3}},
                     ErrorCode::InvalidOperation},
        FitErrorCase{"zero_intensity", {{0, 5}, {1, 0}}, ErrorCode::InvalidArgument},
        FitErrorCase{"negative_intensity", {{0, -5}, {1, 4}}, ErrorCode::InvalidArgument},
        // A bad intensity is found in the sums, before the lone-time test.
        FitErrorCase{"zero_intensity_at_one_time", {{3, 5}, {3, 0}}, ErrorCode::InvalidArgument},
        FitErrorCase{"square_of_time_overflows", {{1.9e19F, 5}, {1, 4}}, ErrorCode::Overflow},
        FitErrorCase{"sum_of_times_overflows", {{3e38F, 5}, {3e38F, 4}, {1, 3}}, ErrorCode::Overflow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Dorvel, FlatIntensitiesDivideByZeroAfterStoringTheSlope)
{
    // ln 1 is exactly 0, so the slope is exactly 0 too. Another constant intensity could leave a
    // rounding remainder in the sums and miss the division by zero.
    Samples s = makeSamples({{1, 1}, {2, 1}, {3, 1}});
    float i0 = 7.0F;
    float t = 8.0F;
    const auto error = errorOf([&] { dorvel(s.x, s.y, s.n, i0, t); });
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->code(), ErrorCode::DivisionByZero);
    EXPECT_EQ(i0, 1.0F);  // exp of the intercept 0 was stored before the half-life
}

TEST(Dorvel, MessageForLoneTimeSaysWhatTheFitNeeds)
{
    Samples s = makeSamples({{0.1F, 5}});
    FitResults r;
    const auto error = errorOf([&] { dorvel(s.x, s.y, s.n, r.I0, r.T); });
    ASSERT_TRUE(error) << "no error";
    EXPECT_NE(std::string(error->what()).find("в два разных момента времени"), std::string::npos)
        << error->what();
}

TEST(Dorvel, MessageForBadIntensityNamesTheSample)
{
    // The bad sample comes third so that the message shows counting from 1; counting from 0 would
    // name it 2.
    Samples s = makeSamples({{0, 5}, {1, 4}, {2, -3}});
    FitResults r;
    const auto error = errorOf([&] { dorvel(s.x, s.y, s.n, r.I0, r.T); });
    ASSERT_TRUE(error) << "no error";
    const std::string message = error->what();
    EXPECT_NE(message.find("отсчёта 3"), std::string::npos) << message;
    EXPECT_NE(message.find("-3"), std::string::npos) << message;
}

TEST(Dorvel, LargestCountIsFittedWithoutCounterOverflow)
{
    // 32767 is the largest 16-bit count, so a counter of that type would overflow on its last
    // increment. The loop below uses int for the same reason.
    constexpr std::int16_t n = 32767;
    SingleArray x(n);
    SingleArray y(n);
    for (int k = 1; k <= n; ++k) {
        x.at(k) = static_cast<float>(k - 1) * 0.01F;
        // The law itself with I0 = 1000 and T = 50, using the fit's 0.693 so that the fit should
        // return the same two numbers.
        y.at(k) = 1000.0F * std::exp(-0.693F * x.at(k) / 50.0F);
    }
    FitResults r;
    dorvel(x, y, n, r.I0, r.T);
    // Rounding builds up over 32767 terms, so both results get 0.1 % of room instead of equality.
    EXPECT_NEAR(r.I0, 1000.0F, 1.0F);
    EXPECT_NEAR(r.T, 50.0F, 0.05F);
}

TEST(Dorvel, ReadsOnlyIndicesOneToN)
{
    // Index 0 and anything past n must not take part: poison them.
    Samples s = makeSamples({{0, 1000}, {10, 500}});
    // Reading either value would raise an error: the square of the largest single overflows, and
    // an intensity of -1 is refused. The results expected below are those of "worked_example".
    s.x.at(0) = std::numeric_limits<float>::max();
    s.y.at(0) = -1.0F;
    FitResults r;
    dorvel(s.x, s.y, s.n, r.I0, r.T);
    EXPECT_EQ(r.I0, 999.9998F);
    EXPECT_EQ(r.T, 9.997878F);
}

struct ModelErrorCase {
    const char* name;
    FitResults results;
    float x;
    ErrorCode code;
};

class ModelError : public ::testing::TestWithParam<ModelErrorCase> {};

TEST_P(ModelError, Raises)
{
    const ModelErrorCase& c = GetParam();
    const auto error = errorOf([&] { (void)f(c.x, c.results); });
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->code(), c.code) << error->what();
}

// Before a fit T is 0, so x = 5 divides a nonzero number by 0, while x = 0 gives 0 / 0 and hence
// the other code. The third case has an exponent of about 138.6, whose exponential fits a double
// but not a single. The fourth has 1386000, far past the limit for doubles, about 709.
INSTANTIATE_TEST_SUITE_P(
    Faults, ModelError,
    ::testing::Values(
        ModelErrorCase{"before_any_fit", FitResults{}, 5.0F, ErrorCode::DivisionByZero},
        ModelErrorCase{"before_any_fit_at_zero", FitResults{}, 0.0F, ErrorCode::InvalidOperation},
        ModelErrorCase{"beyond_single_range", FitResults{1.0F, -0.9997877F}, 200.0F, ErrorCode::Overflow},
        ModelErrorCase{"beyond_double_range", FitResults{1.0F, -0.001F}, 2000.0F, ErrorCode::Overflow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Model, UnderflowIsNoFault)
{
    // The exponent is -3465, where the exponential is 0 even as a double. Too small a result
    // becomes 0, while too large a one raises Overflow.
    const FitResults r{1000.0F, 1.0F};
    EXPECT_EQ(f(5000.0F, r), 0.0F);
}

}  // namespace
