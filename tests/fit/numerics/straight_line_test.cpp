/*
 * Tests the straight-line fit in two ways: against reference figures worked out exactly, and on
 * inputs where a line is degenerate or missing. The reference cases come from the shared loader
 * and each becomes a test of its own. The remaining tests build their points in place and pin down
 * what must be exactly 0, what must be NaN and what must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/numerics/straight_line.h"
#include "tests/fit/numerics/statistics_reference.h"

using namespace decayfit;

namespace {

// Seventeen significant digits tell any two doubles apart, so a failure in the last place shows in
// the message. The longest such text, with sign and exponent, is 24 characters and fits the
// buffer.
std::string text(double v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

class LineReference : public ::testing::TestWithParam<reference::LineCase> {};

// Against the exact line of the same doubles: a few units of the last place,
// offsets of 1e9 included, where a one-pass sum of squares keeps no digit.
TEST_P(LineReference, AgreesWithExactArithmetic)
{
    const reference::LineCase& c = GetParam();
    const StraightLine line = fitStraightLine(c.x, c.y);
    EXPECT_EQ(line.n, c.x.size());
    // The keys are those of the reference file, so a figure renamed there must be renamed here.
    const std::map<std::string, double> computed{
        {"slope", line.slope},  {"intercept", line.intercept},
        {"mean_x", line.meanX}, {"mean_y", line.meanY},
        {"sxx", line.sxx},      {"sxy", line.sxy},
        {"syy", line.syy}};
    // Equal sizes, together with the lookup of each expected key below, mean that both sides hold
    // the same set of figures.
    ASSERT_EQ(c.figures.numbers.size(), computed.size());
    for (const auto& [key, expected] : c.figures.numbers) {
        ASSERT_TRUE(expected) << key;
        ASSERT_TRUE(computed.contains(key)) << key;
        const double got = computed.at(key);
        // No absolute tolerance is given, so an expected 0 must be met exactly; elsewhere 1e-14
        // allows about 45 times double's epsilon.
        EXPECT_TRUE(reference::agrees(got, *expected, 1e-14))
            << key << ": " << text(got) << ", exact " << text(*expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LineReference, ::testing::ValuesIn(reference::load().lines),
                         [](const auto& info) { return info.param.name; });

// A rounded mean of equal values need not be that value; the sums of equal
// values must still be exactly 0, or rounding noise would make a slope.
TEST(StraightLine, EqualValuesGiveExactlyZeroSums)
{
    for (const double v : {0.1, 1.0 / 3.0, 46.8, 1e6 + 0.1, -7.3e-5}) {
        // From about 30 values on, sum(dx * dy) keeps rounding noise of the x sums.
        for (const std::size_t n : {2U, 3U, 7U, 10U, 30U, 33U, 39U}) {
            const std::vector<double> same(n, v);
            std::vector<double> other;
            // Quarters of squares (0, 0.25, 1, 2.25 and so on) are exact in binary and all differ,
            // so the other coordinate always has a spread and only the equal one is degenerate.
            for (std::size_t i = 0; i < n; ++i)
                other.push_back(0.25 * static_cast<double>(i * i));

            // Equal y values: the line is level, and its mean and intercept must be v itself, not
            // v give or take a rounding.
            const StraightLine flat = fitStraightLine(other, same);
            EXPECT_EQ(flat.syy, 0.0) << v << " x " << n;
            EXPECT_EQ(flat.sxy, 0.0) << v << " x " << n;
            EXPECT_EQ(flat.slope, 0.0) << v << " x " << n;
            EXPECT_EQ(flat.meanY, v) << v << " x " << n;
            EXPECT_EQ(flat.intercept, v) << v << " x " << n;

            // The same points with the axes exchanged: with no spread in x there is no slope, and
            // NaN says so where a noisy sxx would give a huge but finite one.
            const StraightLine upright = fitStraightLine(same, other);
            EXPECT_EQ(upright.sxx, 0.0) << v << " x " << n;
            EXPECT_EQ(upright.sxy, 0.0) << v << " x " << n;
            EXPECT_EQ(upright.meanX, v) << v << " x " << n;
            EXPECT_TRUE(std::isnan(upright.slope)) << v << " x " << n;
            EXPECT_TRUE(std::isnan(upright.intercept)) << v << " x " << n;
        }
    }
}

// One point still has its means, but sxx is 0, so slope and intercept are NaN.
TEST(StraightLine, OnePointHasNoSlope)
{
    const std::vector<double> x{2.5};
    const std::vector<double> y{-4.0};
    const StraightLine line = fitStraightLine(x, y);
    EXPECT_EQ(line.n, 1U);
    EXPECT_EQ(line.meanX, 2.5);
    EXPECT_EQ(line.meanY, -4.0);
    EXPECT_EQ(line.sxx, 0.0);
    EXPECT_TRUE(std::isnan(line.slope));
    EXPECT_TRUE(std::isnan(line.intercept));
}

// Empty input is not an error: it gives n = 0 and NaN throughout, unlike lengths that differ,
// which throw.
TEST(StraightLine, NoPointsHaveNoMeans)
{
    const StraightLine line = fitStraightLine({}, {});
    EXPECT_EQ(line.n, 0U);
    EXPECT_TRUE(std::isnan(line.meanX));
    EXPECT_TRUE(std::isnan(line.meanY));
    EXPECT_TRUE(std::isnan(line.slope));
    EXPECT_TRUE(std::isnan(line.intercept));
}

TEST(StraightLine, LengthsThatDifferAreRefused)
{
    const std::vector<double> x{0, 1, 2};
    const std::vector<double> y{0, 1};
    EXPECT_THROW(fitStraightLine(x, y), std::invalid_argument);
}

}  // namespace
