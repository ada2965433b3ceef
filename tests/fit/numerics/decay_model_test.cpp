/*
 * Checks a least-squares fit of an exponential decay law to (time, intensity) samples, and the
 * evaluation of that law in single and in double precision. Most tests build 1-based arrays from a
 * short point list, run the fit under a wrapper that hands back a raised run-time error, and
 * compare the results, the error code or part of the Russian message. The expected singles are
 * exact, so a change in the rounding or order of the fit's arithmetic can fail them. Where the
 * figures cannot be exact, the fit is measured against a double-precision straight line, and the
 * double law against the single law and closed forms.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fit/numerics/decay_model.h"
#include "fit/numerics/straight_line.h"
#include "runtime/run_time_error.h"
#include "tests/support/run_time_error_of.h"

using namespace decayfit;

namespace {

// The table's decay rate, 0.693 / T, with the program's 0.693 for ln 2.
double tableRateOf(double halfLife)
{
    // decayConstant already carries the minus sign of the exponent, so the negation makes the rate
    // positive for a decay and negative for growth. A half-life of 0 gives an infinite rate, which
    // the last test relies on.
    return -decayConstant / halfLife;
}

struct Samples {
    SingleArray x;
    SingleArray y;
    std::int16_t n;
};

// Point k of the list goes to index k + 1, because the fit reads indices 1 to n. Index 0 exists in
// both arrays but is not set here.
Samples makeSamples(const std::vector<std::pair<float, float>>& points)
{
    // The count is 16 bits wide, as the fit takes it, so a list must not hold more than 32767
    // points.
    const auto n = static_cast<std::int16_t>(points.size());
    Samples s{SingleArray(n), SingleArray(n), n};
    for (std::size_t k = 0; k < points.size(); ++k) {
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
    // The expected initial intensity and half-life, compared without any tolerance.
    float i0;
    float t;
    std::vector<std::pair<float, float>> model;  // (x, the law at x)
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of the
// type it prints. With it a failure shows the case's name instead of a dump of the object's bytes.
void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitExample : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitExample, MatchesToTheLastBit)
{
    const FitCase& c = GetParam();
    Samples s = makeSamples(c.points);
    FitResults r;
    fitDecayLaw(s.x, s.y, s.n, r);
    EXPECT_EQ(r.initialIntensity, c.i0);
    EXPECT_EQ(r.halfLife, c.t);
    // The law is evaluated with the fitted results, not with the expected ones, so these checks
    // cover the chain from samples to model values.
    for (const auto& [x, expected] : c.model)
        EXPECT_EQ(decayLaw(x, r), expected) << "the law at x = " << x;
}

// In two_points the intensity halves in 10, so the slope of ln y is -ln 2 / 10 = -0.0693147, and T
// = 0.693 / 0.0693147 = 9.99788. In the growing case the slope is +0.693147 and the same division
// gives T = -0.99979: a negative half-life is a valid result, not an error.
INSTANTIATE_TEST_SUITE_P(
    Examples, FitExample,
    ::testing::Values(
        // Not 100 and 10: the sums and the slope are singles, and 0.693 stands for ln 2.
        FitCase{"two_points", {{0, 100}, {10, 50}}, 99.99995F, 9.997887F, {{10, 50.000008F}}},
        FitCase{"worked_example",
                {{0, 1000}, {10, 500}},
                999.9998F,
                9.997878F,
                {{0, 999.9998F}, {10, 499.99997F}}},
        FitCase{"five_points",
                {{0, 1000}, {5, 710}, {10, 500}, {15, 355}, {20, 250}},
                1001.63446F,
                9.99788F,
                {{0, 1001.63446F},
                 {5, 708.2626F},
                 {10, 500.81735F},
                 {15, 354.13138F},
                 {20, 250.40874F}}},
        FitCase{"growing_gives_negative_half_life",
                {{0, 1}, {1, 2}, {2, 4}},
                1.0F,
                -0.9997877F,
                {{2, 3.9999998F}}},
        // Data picked so that one rounding rule changes the last bit: the
        // slope rounded to single before its use ...
        FitCase{"slope_is_a_single",
                {{15.8F, 304}, {32.9F, 94}, {23.3F, 215}, {8.6F, 505}},
                919.28894F,
                10.2697182F,
                {{15.8F, 316.529785F},
                 {32.9F, 99.8341446F},
                 {23.3F, 190.817566F},
                 {8.6F, 514.539795F}}},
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
    // A case that leaves this out accepts any message, since searching for an empty string
    // succeeds at position 0.
    std::string says = {};  // a part of the message
};

void PrintTo(const FitErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class FitError : public ::testing::TestWithParam<FitErrorCase> {};

TEST_P(FitError, RaisesWithNothingStored)
{
    const FitErrorCase& c = GetParam();
    Samples s = makeSamples(c.points);
    // 7 and 8 are marks set before the call. Reading them back unchanged shows that the fit raised
    // its error before storing either result.
    FitResults r{7.0F, 8.0F};
    const auto error = decayfit::testing::runTimeErrorOf([&] { fitDecayLaw(s.x, s.y, s.n, r); });
    // This has to be an ASSERT: the lines below dereference the error, so the test must stop here
    // if there is none.
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->code(), c.code) << error->what();
    // The search compares bytes, so the Russian text in this file and in the messages must be in
    // the same encoding.
    EXPECT_NE(std::string(error->what()).find(c.says), std::string::npos) << error->what();
    EXPECT_EQ(r.initialIntensity, 7.0F);
    EXPECT_EQ(r.halfLife, 8.0F);
}

// Sample k lies at start + period * k with intensity 1000 / 2^k, so the true half-life is the
// period itself. halvingEvery(1, 1e6F, 3) gives (1000000, 1000), (1000001, 500), (1000002, 250);
// singles near a million are 1/16 apart, so these times are still exact and the trouble arises in
// the sums.
std::vector<std::pair<float, float>> halvingEvery(float period, float start, int n)
{
    std::vector<std::pair<float, float>> points;
    for (int k = 0; k < n; ++k)
        points.emplace_back(start + period * static_cast<float>(k),
                            1000.0F * std::exp2(-static_cast<float>(k)));
    return points;
}

// The numbers sit close to the limits they test. 1.9e19 squared is 3.61e38, just over the largest
// single, about 3.4028e38. 1.0000001F is the next single after 1, so those two times differ by one
// unit in the last place. In the last case T is about 0.3, so time 0 lies 46.8 / 0.3 = 156
// halvings before the first sample, and the law there is about 1000 * 2^156 = 9.13e49.
INSTANTIATE_TEST_SUITE_P(
    Faults, FitError,
    ::testing::Values(
        FitErrorCase{"no_samples", {}, ErrorCode::InvalidOperation},
        FitErrorCase{"one_sample_at_whole_time", {{2, 5}}, ErrorCode::InvalidOperation},
        // The rounded sums would give a denominator that is not 0 here; a
        // lone time still has no slope.
        FitErrorCase{"one_sample_at_a_tenth", {{0.1F, 5}}, ErrorCode::InvalidOperation},
        FitErrorCase{"all_at_one_time", {{3, 5}, {3, 4}}, ErrorCode::InvalidOperation},
        FitErrorCase{"all_at_one_fractional_time",
                     {{0.1F, 5}, {0.1F, 4}, {0.1F, 3}},
                     ErrorCode::InvalidOperation},
        FitErrorCase{"zero_intensity", {{0, 5}, {1, 0}}, ErrorCode::InvalidArgument},
        FitErrorCase{"negative_intensity", {{0, -5}, {1, 4}}, ErrorCode::InvalidArgument},
        // A bad intensity is found in the sums, before the lone-time test.
        FitErrorCase{"zero_intensity_at_one_time", {{3, 5}, {3, 0}}, ErrorCode::InvalidArgument},
        FitErrorCase{"square_of_time_overflows", {{1.9e19F, 5}, {1, 4}}, ErrorCode::Overflow},
        FitErrorCase{
            "sum_of_times_overflows", {{3e38F, 5}, {3e38F, 4}, {1, 3}}, ErrorCode::Overflow},
        // Times far from 0 for their spread: single sums cancel, and the fit
        // they give is plainly wrong.
        FitErrorCase{"times_a_million_seconds_on", halvingEvery(1, 1e6F, 3),
                     ErrorCode::InaccurateFit,
                     "T = 213892 вместо 0.9997877: времена отсчётов лежат слишком далеко от 0 по "
                     "сравнению с их разбросом; отсчитывайте время от первого отсчёта"},
        FitErrorCase{"falling_intensities_at_close_times",
                     {{1, 1000}, {1.0000001F, 500}},
                     ErrorCode::InaccurateFit,
                     "отсчитывайте время от первого отсчёта"},
        FitErrorCase{"ten_samples_a_million_on", halvingEvery(10, 1e6F, 10),
                     ErrorCode::InaccurateFit, "времена отсчётов лежат слишком далеко от 0"},
        FitErrorCase{"clock_times_in_minutes",
                     {{46.8F, 800}, {47.1F, 700}, {47.4F, 600}},
                     ErrorCode::InaccurateFit,
                     "она дала бы I0 = "},
        // T comes out right, but the law at time 0 is beyond singles.
        FitErrorCase{"law_at_zero_beyond_singles",
                     {{46.8F, 1000}, {47.1F, 500}, {47.4F, 250}},
                     ErrorCode::Overflow,
                     "I0, значение закона в момент 0, было бы около 9.1305"}),
    [](const auto& info) { return std::string(info.param.name); });

// ln 1 is exactly 0, so every sum containing a logarithm is 0 too and the slope comes out as a
// true 0. Another constant intensity would bring in rounding, which the next test covers.
TEST(FitDecayLaw, FlatIntensitiesDivideByZeroAfterStoringTheSlope)
{
    Samples s = makeSamples({{1, 1}, {2, 1}, {3, 1}});
    FitResults r{7.0F, 8.0F};
    const auto error = decayfit::testing::runTimeErrorOf([&] { fitDecayLaw(s.x, s.y, s.n, r); });
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->code(), ErrorCode::DivisionByZero);
    // exp of the intercept 0 was stored before the half-life; the slope
    // stands in its place.
    EXPECT_EQ(r.initialIntensity, 1.0F);
    EXPECT_EQ(r.halfLife, 0.0F);
}

TEST(FitDecayLaw, IntensitiesWithoutATrendHaveNoHalfLifeWhateverTheRounding)
{
    // The single sums leave a slope of rounding noise here, not 0; the
    // half-life is infinite all the same.
    const std::vector<std::vector<std::pair<float, float>>> files{
        {{1, 0.7F}, {2, 0.7F}, {3, 0.7F}},
        {{0, 123.456F}, {7.5F, 123.456F}, {9, 123.456F}, {11, 123.456F}},
        {{0, 2}, {1, 3}, {2, 2}},  // up and down again: the accurate slope is exactly 0
    };
    for (const auto& points : files) {
        Samples s = makeSamples(points);
        FitResults r;
        const auto error =
            decayfit::testing::runTimeErrorOf([&] { fitDecayLaw(s.x, s.y, s.n, r); });
        ASSERT_TRUE(error) << "no error for intensity " << points[0].second;
        EXPECT_EQ(error->code(), ErrorCode::DivisionByZero) << error->what();
        // The text looked for says that the half-life is infinite.
        EXPECT_NE(std::string(error->what()).find("период полураспада бесконечен"),
                  std::string::npos)
            << error->what();
    }
}

TEST(FitDecayLaw, GuardNeverRejectsAnOrdinaryFile)
{
    // Times counted from the first sample (or nearly), measured over a
    // quarter of a half-life or more, with any count, spacing, size and
    // noise a lab file may have: the fit passes its guard, and lies well
    // within its 1 % of the accurate fit.
    std::mt19937 random(2026);
    // The seed is fixed, so a run can be repeated, but the standard leaves the distribution's
    // algorithm to the library, and another library may produce other files. Each draw moves the
    // sequence on: adding, removing or reordering one changes all the data after it.
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double worstT = 0;
    double worstI0 = 0;
    for (int file = 0; file < 3000; ++file) {
        // Every hundredth file, starting with file 0, has the largest 16-bit count; the others
        // have 2 to 301 samples.
        const int n = file % 100 == 0 ? 32767 : 2 + static_cast<int>(unit(random) * 300);
        const double step = std::pow(10.0, -2 + 5 * unit(random));
        const double start = unit(random) < 0.5 ? 0.0 : step * unit(random) * 3;
        const double span = step * n;
        // The exponent runs from -1.3 to 0.6, so the half-life is between about 0.05 and 4 spans,
        // and a file covers from a quarter of a half-life to about 20 of them.
        const double halfLife = span * std::pow(10.0, -1.3 + 1.9 * unit(random));
        const double i0 = std::pow(10.0, 1 + 5 * unit(random));
        const double noise = unit(random) * 0.1;
        const bool growing = unit(random) < 0.05;
        SingleArray x(static_cast<std::int16_t>(n));
        SingleArray y(static_cast<std::int16_t>(n));
        double time = start;
        for (int k = 1; k <= n; ++k) {
            x.at(k) = static_cast<float>(time);
            // The law counts from start, so i0 is the intensity at the first sample, not at time
            // 0. That does no harm, as the results are compared with the accurate fit and not with
            // i0 or halfLife.
            const double law =
                i0 * std::exp((growing ? 0.693 : -0.693) * (time - start) / halfLife);
            // Noise is below 0.1, so the factor stays between 0.9 and 1.1. The floor keeps the
            // value positive, because the fit refuses an intensity of 0.
            y.at(k) =
                static_cast<float>(std::max(law * (1 + noise * (2 * unit(random) - 1)), 1e-30));
            // One gap in five is uneven, from 0.5 to 1.5 steps. No gap is shorter than half a
            // step, so the times keep rising, and the mean gap is one step, which keeps span about
            // right.
            time += step * (unit(random) < 0.8 ? 1.0 : 0.5 + unit(random));
        }
        FitResults r;
        const auto error = decayfit::testing::runTimeErrorOf(
            [&] { fitDecayLaw(x, y, static_cast<std::int16_t>(n), r); });
        ASSERT_FALSE(error) << "file " << file << " (n = " << n << "): " << error->what();
        std::vector<double> times;
        std::vector<double> logs;
        for (int k = 1; k <= n; ++k) {
            // The reference fit gets the stored singles widened to double, not the unrounded time
            // and law. Both fits then see the same data, and the deviation measures the arithmetic
            // of the fit alone.
            times.push_back(x.at(k));
            logs.push_back(std::log(static_cast<double>(y.at(k))));
        }
        const StraightLine accurate = fitStraightLine(times, logs);
        // The half-life is derived from the accurate slope with the same 0.693; using ln 2 would
        // add a constant deviation of about 2e-4.
        worstT = std::max(worstT, std::fabs(r.halfLife / (-0.693 / accurate.slope) - 1));
        worstI0 =
            std::max(worstI0, std::fabs(r.initialIntensity / std::exp(accurate.intercept) - 1));
    }
    // 2e-3 is a fifth of the guard's 1 %, so the test fails well before ordinary files come near
    // rejection.
    EXPECT_LT(worstT, 2e-3);
    EXPECT_LT(worstI0, 2e-3);
    std::printf("largest deviation from the accurate fit: T %.3g, I0 %.3g\n", worstT, worstI0);
}

TEST(FitDecayLaw, MessageForLoneTimeSaysWhatTheFitNeeds)
{
    Samples s = makeSamples({{0.1F, 5}});
    FitResults r;
    const auto error = decayfit::testing::runTimeErrorOf([&] { fitDecayLaw(s.x, s.y, s.n, r); });
    ASSERT_TRUE(error) << "no error";
    // The words looked for mean "at two different moments of time".
    EXPECT_NE(std::string(error->what()).find("в два разных момента времени"), std::string::npos)
        << error->what();
}

TEST(FitDecayLaw, MessageForBadIntensityNamesTheSample)
{
    Samples s = makeSamples({{0, 5}, {1, 4}, {2, -3}});
    FitResults r;
    const auto error = decayfit::testing::runTimeErrorOf([&] { fitDecayLaw(s.x, s.y, s.n, r); });
    ASSERT_TRUE(error) << "no error";
    const std::string message = error->what();
    // The bad point is the third in the list, and the message must count from 1 and also quote the
    // value.
    EXPECT_NE(message.find("отсчёта 3"), std::string::npos) << message;
    EXPECT_NE(message.find("-3"), std::string::npos) << message;
}

TEST(FitDecayLaw, LargestCountIsFittedWithoutCounterOverflow)
{
    constexpr std::int16_t n = 32767;
    SingleArray x(n);
    SingleArray y(n);
    // k is an int because it has to reach 32768 to end the loop, which a 16-bit counter cannot
    // hold.
    for (int k = 1; k <= n; ++k) {
        x.at(k) = static_cast<float>(k - 1) * 0.01F;
        y.at(k) = 1000.0F * std::exp(-0.693F * x.at(k) / 50.0F);
    }
    FitResults r;
    fitDecayLaw(x, y, n, r);
    // Both tolerances are 0.1 % of the expected value; rounding in the data and in the long sums
    // rules out equality.
    EXPECT_NEAR(r.initialIntensity, 1000.0F, 1.0F);
    EXPECT_NEAR(r.halfLife, 50.0F, 0.05F);
}

TEST(FitDecayLaw, ReadsOnlyIndicesOneToN)
{
    // Index 0 and anything past n must not take part: poison them.
    Samples s = makeSamples({{0, 1000}, {10, 500}});
    // Either value would raise an error if it were read: the square of the largest single
    // overflows, and a negative intensity is refused. The results must equal those of
    // worked_example, which has the same two points.
    s.x.at(0) = std::numeric_limits<float>::max();
    s.y.at(0) = -1.0F;
    FitResults r;
    fitDecayLaw(s.x, s.y, s.n, r);
    EXPECT_EQ(r.initialIntensity, 999.9998F);
    EXPECT_EQ(r.halfLife, 9.997878F);
}

struct ModelErrorCase {
    const char* name;
    FitResults results;
    float x;
    ErrorCode code;
};

void PrintTo(const ModelErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModelError : public ::testing::TestWithParam<ModelErrorCase> {};

TEST_P(ModelError, Raises)
{
    const ModelErrorCase& c = GetParam();
    const auto error = decayfit::testing::runTimeErrorOf([&] { (void)decayLaw(c.x, c.results); });
    ASSERT_TRUE(error) << "no error";
    EXPECT_EQ(error->code(), c.code) << error->what();
}

// With default results the half-life is 0, so the exponent is a nonzero number over 0 at x = 5,
// but 0 / 0 at x = 0, hence the two codes. Growth over 200 doublings, about 1.6e60, fits a double
// but not a single. In the last case the exponent is 0.693 * 2000 / 0.001 = 1386000, while exp of
// a double overflows above about 709.
INSTANTIATE_TEST_SUITE_P(
    Faults, ModelError,
    ::testing::Values(
        ModelErrorCase{"before_any_fit", FitResults{}, 5.0F, ErrorCode::DivisionByZero},
        ModelErrorCase{"before_any_fit_at_zero", FitResults{}, 0.0F, ErrorCode::InvalidOperation},
        ModelErrorCase{"beyond_single_range", FitResults{1.0F, -0.9997877F}, 200.0F,
                       ErrorCode::Overflow},
        ModelErrorCase{"beyond_double_range", FitResults{1.0F, -0.001F}, 2000.0F,
                       ErrorCode::Overflow}),
    [](const auto& info) { return std::string(info.param.name); });

// The exponent is -0.693 * 5000 = -3465, far below the point near -745 where exp of a double
// becomes 0. The law must return that 0 and raise nothing, unlike on overflow.
TEST(DecayLaw, UnderflowIsNoFault)
{
    const FitResults r{1000.0F, 1.0F};
    EXPECT_EQ(decayLaw(5000.0F, r), 0.0F);
}

// The double-precision law, as the chart draws it.
struct DoubleLawCase {
    const char* name;
    FitResults results;
    std::vector<float> times;
};

void PrintTo(const DoubleLawCase& c, std::ostream* os)
{
    *os << c.name;
}

class DoubleLawAgainstSingle : public ::testing::TestWithParam<DoubleLawCase> {};

// The two laws differ only in the single law's last rounding: within half a
// unit in the last place of a single (2^-24 relative), with a margin.
TEST_P(DoubleLawAgainstSingle, AgreesToSinglePrecision)
{
    const DoubleLawCase& c = GetParam();
    for (const float time : c.times) {
        const float single = decayLaw(time, c.results);
        const double exact = decayLawAtRate(static_cast<double>(time),
                                            static_cast<double>(c.results.initialIntensity),
                                            tableRateOf(static_cast<double>(c.results.halfLife)));
        // 2^-23 is twice the rounding bound given above. It is a relative tolerance, so it suits
        // only values in the normal range of singles; the smallest here, about 5.6e-8, is well
        // inside it.
        EXPECT_NEAR(static_cast<double>(single), exact, 0x1p-23 * std::fabs(exact))
            << "at x = " << time;
    }
}

// largest_single_at_zero starts at the largest finite single, so any rounding up at x = 0 would
// overflow. Its times must not be negative, since the law would exceed the range there.
INSTANTIATE_TEST_SUITE_P(
    Laws, DoubleLawAgainstSingle,
    ::testing::Values(
        DoubleLawCase{"worked_example", FitResults{999.9998F, 9.997878F}, {0, 5, 10, 20, 95.5F}},
        DoubleLawCase{"negative_times", FitResults{1001.63446F, 9.99788F}, {-40, -10, -0.25F}},
        DoubleLawCase{"growth", FitResults{1.0F, -0.9997877F}, {0, 1, 2, 30, -12}},
        DoubleLawCase{"largest_single_at_zero", FitResults{3.4028235e38F, 83.0F}, {0, 1, 500}},
        DoubleLawCase{"small_intensities", FitResults{0.0042F, 1234.5F}, {0, 3, 20000}}),
    [](const auto& info) { return std::string(info.param.name); });

// The law halves every ln 2 / lambda: closed forms at multiples of that time;
// the table's rate 0.693 / T halves every T * ln 2 / 0.693, not every T.
struct ClosedFormCase {
    const char* name;
    double i0;
    double halfLife;
    double halvings;  // x in units of |T|
    double expected;  // i0 * 2^-halvings, 2^halvings for growth
};

void PrintTo(const ClosedFormCase& c, std::ostream* os)
{
    *os << c.name;
}

class DoubleLawClosedForm : public ::testing::TestWithParam<ClosedFormCase> {};

TEST_P(DoubleLawClosedForm, HalvesAsTheConstantSays)
{
    const ClosedFormCase& c = GetParam();
    // The absolute value keeps the sign of time equal to that of halvings. For growth with T = -40
    // and one halving, time is 40, the rate is -ln 2 / 40, and the law gives 5 * 2 = 10.
    const double time = c.halvings * std::fabs(c.halfLife);
    EXPECT_NEAR(decayLawAtRate(time, c.i0, std::log(2.0) / c.halfLife), c.expected,
                1e-13 * c.expected);
    // Stretching the time by ln 2 / 0.693, about 1.0002, cancels the 0.693 in the table's rate, so
    // the exponent is again -ln 2 * time / T and the same closed form applies.
    EXPECT_NEAR(decayLawAtRate(time * std::log(2.0) / 0.693, c.i0, tableRateOf(c.halfLife)),
                c.expected, 1e-13 * c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Laws, DoubleLawClosedForm,
    ::testing::Values(ClosedFormCase{"at_zero", 1000.0, 10.0, 0.0, 1000.0},
                      ClosedFormCase{"one_half_life", 1000.0, 10.0, 1.0, 500.0},
                      ClosedFormCase{"ten_half_lives", 3200.0, 83.0, 10.0, 3200.0 / 1024.0},
                      ClosedFormCase{"before_zero", 1000.0, 10.0, -3.0, 8000.0},
                      // Negative T: the law doubles where a decay would halve.
                      ClosedFormCase{"growth", 5.0, -40.0, 1.0, 10.0},
                      ClosedFormCase{"growth_before_zero", 5.0, -40.0, -2.0, 1.25}),
    [](const auto& info) { return std::string(info.param.name); });

// The double law reports no errors: overflow gives infinity, underflow gives 0, and a half-life of
// 0 at time 0 multiplies an infinite rate by 0, giving NaN. The single law raises InvalidOperation
// for that last input. NaN is unequal even to itself, so it needs isnan rather than EXPECT_EQ.
TEST(DoubleLaw, OutsideTheDoubleRangeGivesNoFault)
{
    EXPECT_EQ(decayLawAtRate(2000.0, 1.0, -1.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(decayLawAtRate(1e6, 1000.0, 1.0), 0.0);
    EXPECT_TRUE(std::isnan(decayLawAtRate(0.0, 1000.0, tableRateOf(0.0))));
}

}  // namespace
