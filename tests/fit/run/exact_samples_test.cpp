/*
 * Checks the double-precision samples that readSamples keeps beside its singles when asked to, and
 * what is computed from them. Sample texts go through an in-memory channel into readSamples; its
 * exact part then feeds decayStatistics, while the samples as a whole feed fitSamples. The two
 * resulting half-lives meet in tableDeviation, which gives their difference in units of the exact
 * half-life's error. A last table of cases calls tableDeviation on hand-made estimates, including
 * those for which it must give nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fit/numerics/decay_model.h"
#include "fit/numerics/decay_statistics.h"
#include "fit/run/calculation.h"
#include "tests/support/memory_streams.h"

using namespace decayfit;
using decayfit::testing::inputFromBytes;

namespace {

Samples readExactly(const std::string& text)
{
    // The second argument asks for the exact samples. Without it samples.exact stays empty, and
    // the tests that dereference it would have nothing to read.
    InputChannel channel = inputFromBytes("samples.txt", text);
    return readSamples(channel, true);
}

struct CountsCase {
    const char* name;
    std::string text;
    std::vector<double> intensities;  // as the statistics must see them
    // Expected for the whole file, not per item: one fractional intensity makes it false.
    bool counts;
};

void PrintTo(const CountsCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExactIntensities : public ::testing::TestWithParam<CountsCase> {};

// The statistics see each item's own double and fit counts only where every
// text is a whole number; the window's singles stay as they were.
TEST_P(ExactIntensities, AreTheItemsDoublesAndCountsOnlyWhenWhole)
{
    const CountsCase& c = GetParam();
    const Samples samples = readExactly(c.text);
    // Must stop the test here, since the next line dereferences the optional.
    ASSERT_TRUE(samples.exact);
    const ExactSamples& e = *samples.exact;
    ASSERT_EQ(e.intensities.size(), c.intensities.size());
    for (std::size_t i = 0; i < c.intensities.size(); ++i) {
        EXPECT_EQ(e.intensities[i], c.intensities[i]) << "sample " << i + 1;
        // The singles are looked up from 1 by a 16-bit number, the exact vectors from 0, hence i +
        // 1 here and plain i for e.
        EXPECT_EQ(samples.intensities.at(static_cast<std::int16_t>(i + 1)),
                  static_cast<float>(c.intensities[i]))
            << "sample " << i + 1;
        // The texts give the times 0, 1, 2, so each equals its own index.
        EXPECT_EQ(e.times[i], static_cast<double>(i)) << "sample " << i + 1;
    }
    EXPECT_EQ(e.wholeIntensities, c.counts);
    const DecayStatistics s = decayStatistics(e);
    EXPECT_EQ(s.poissonOutcome == PoissonOutcome::notCounts, !c.counts);
}

// Whether an item is whole is judged by its text, not by its double: 800.0000000000000001 parses
// to exactly 800, yet the file must not pass as counts. Notation does not matter: 8.0e2 is the
// whole 800, while 8.055e2 is 805.5.
INSTANTIATE_TEST_SUITE_P(
    Files, ExactIntensities,
    ::testing::Values(
        // 30000145 is 30000144 as a single.
        CountsCase{"counts_above_2_24",
                   "3\n0,30000145\n1,27000131\n2,24300117\n",
                   {30000145, 27000131, 24300117},
                   true},
        CountsCase{"half_above_2_24",
                   "3\n0,20000000.5\n1,18000001\n2,16200000\n",
                   {20000000.5, 18000001, 16200000},
                   false},
        CountsCase{
            "whole_in_other_notations", "3\n0,1e3\n1,8.0e2\n2,640.000\n", {1000, 800, 640}, true},
        CountsCase{
            "fraction_in_exponent_form", "3\n0,1e3\n1,8.055e2\n2,640\n", {1000, 805.5, 640}, false},
        CountsCase{"fraction_beyond_double_digits",
                   "3\n0,1000\n1,800.0000000000000001\n2,640\n",
                   {1000, 800, 640},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExactSamples, AreNotReadUnlessAskedFor)
{
    InputChannel channel = inputFromBytes("samples.txt", "2\n0,100\n1,50\n");
    EXPECT_FALSE(readSamples(channel).exact);
}

// Counts around 2^24 over 16384 samples: the window's single-precision sums
// lose enough digits for its T to lie many sigma from the exact one, and the
// difference says so.
TEST(TableDeviation, ShowsTheTablesTManySigmaOff)
{
    // Sample numbers must fit the 16-bit index used for the singles, so n may not exceed 32767.
    constexpr int n = 16384;
    std::string text = std::to_string(n) + "\n";
    std::mt19937 rng(41);
    for (int k = 0; k < n; ++k) {
        // The mean halves every 4096 samples: 2.0e7 at k = 0, 1.0e7 at 4096, about 1.25e6 at the
        // end. The standard leaves the distribution's algorithm to the library, so the counts may
        // differ between libraries despite the fixed seed; the checks below therefore use a bound
        // and a relation, not fixed figures.
        std::poisson_distribution<long> counting(2.0e7 * std::exp2(-k / 4096.0));
        text += std::to_string(k) + "," + std::to_string(counting(rng)) + "\n";
    }
    const Samples samples = readExactly(text);
    FitResults table;
    fitSamples(samples, table);
    const DecayStatistics s = decayStatistics(*samples.exact);
    ASSERT_TRUE(s.line->halfLife && s.line->halfLifeError);
    const std::optional<double> deviation = tableDeviation(table.halfLife, *s.line);
    ASSERT_TRUE(deviation);
    // Rebuilds the table's half-life from the deviation. With the opposite sign, back would land
    // on the other side of the exact half-life.
    EXPECT_GT(std::fabs(*deviation), 10.0 * tableDeviationWarning);
    // The difference in sigma, and its sign.
    const double back = *s.line->halfLife + *deviation * *s.line->halfLifeError;
    EXPECT_NEAR(back, table.halfLife, 1e-9 * std::fabs(back));
}

struct DeviationCase {
    const char* name;
    double table;
    std::optional<double> halfLife;
    std::optional<double> error;
    std::optional<double> deviation;
};

void PrintTo(const DeviationCase& c, std::ostream* os)
{
    *os << c.name;
}

class TableDeviationOf : public ::testing::TestWithParam<DeviationCase> {};

TEST_P(TableDeviationOf, IsInUnitsOfSigmaOrAbsent)
{
    const DeviationCase& c = GetParam();
    DecayEstimate e;
    e.halfLife = c.halfLife;
    e.halfLifeError = c.error;
    const std::optional<double> got = tableDeviation(c.table, e);
    // Once both agree on being present or absent, c.deviation can be dereferenced whenever got
    // holds a value.
    ASSERT_EQ(got.has_value(), c.deviation.has_value());
    if (got) {
        // The absolute term keeps the tolerance above zero for the case whose deviation is 0.
        EXPECT_NEAR(*got, *c.deviation, 1e-12 * std::fabs(*c.deviation) + 1e-15);
    }
}

// Traced for "above": (4099.926 - 4095.41) / 0.21 = 4.516 / 0.21 = 21.5048. A table value under
// the exact one gives a negative result: -0.41 / 0.205 = -2. A zero error gives no deviation
// instead of an infinite one.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableDeviationOf,
    ::testing::Values(DeviationCase{"above", 4099.926, 4095.41, 0.21, 21.50476190476190},
                      DeviationCase{"below", 4095.0, 4095.41, 0.205, -2.0},
                      DeviationCase{"equal", 83.5, 83.5, 0.1, 0.0},
                      DeviationCase{"no_half_life", 83.5, std::nullopt, 0.1, std::nullopt},
                      DeviationCase{"no_error", 83.5, 83.4, std::nullopt, std::nullopt},
                      DeviationCase{"zero_error", 83.5, 83.4, 0.0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
