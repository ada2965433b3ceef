// The one Poisson fitter: the plain decay's fit that the statistics and the
// counting models share, the full likelihood at the optimum, and no errors
// where the information cannot tell the parameters apart.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fit/numerics/counting_models.h"
#include "fit/numerics/decay_statistics.h"
#include "fit/numerics/poisson_fit.h"

using namespace decayfit;

namespace {

// Counts of `amplitudes` components with `halfLives` over a background,
// seen through a dead time ratio, from `firstTime` on: rounded means
// (seed 0) or Poisson draws.
ExactSamples counts(int n, double step, const std::vector<double>& amplitudes,
                    const std::vector<double>& halfLives, double background = 0.0,
                    double firstTime = 0.0, std::uint64_t seed = 0, double deadTimeRatio = 0.0)
{
    ExactSamples s;
    std::mt19937_64 random(seed);
    for (int i = 0; i < n; ++i) {
        const double x = firstTime + step * i;
        double mu = background;
        for (std::size_t k = 0; k < amplitudes.size(); ++k)
            mu += amplitudes[k] * std::exp2(-(x - firstTime) / halfLives[k]);
        const double m = mu / (1.0 + deadTimeRatio * mu);
        s.times.push_back(x);
        s.intensities.push_back(
            seed == 0 ? std::round(m)
                      : static_cast<double>(std::poisson_distribution<std::int64_t>(m)(random)));
    }
    return s;
}

struct PlainCase {
    const char* name;
    ExactSamples samples;
};

void PrintTo(const PlainCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<PlainCase> plainCases()
{
    return {
        {"decay", counts(40, 2, {3000}, {25}, 0, 0, 11)},
        {"over_a_background", counts(30, 3, {6000}, {20}, 400)},
        // I0 at x = 0 is beyond the range of double, T is not.
        {"clock_times", counts(10, 1, {4000}, {3}, 0, 1e6)},
        {"growth", counts(20, 1, {100}, {-15}, 0, 0, 12)},
        {"two_samples", counts(2, 10, {1000}, {10})},
        {"every_count_the_same", counts(5, 1, {700}, {1e300})},
        // Counts below 16, where ln y! is std::lgamma's.
        {"small_counts", counts(50, 1, {15}, {60})},
        // The program's largest file: Newton's steps by the Taylor series.
        {"largest_file", counts(32767, 0.3, {40000}, {2500}, 0, 0, 14)},
    };
}

// The same numbers, bit for bit: two figures made by the same arithmetic
// from the same samples must not differ in any digit.
void expectSameEstimate(const DecayEstimate& a, const DecayEstimate& b, const std::string& what)
{
    EXPECT_EQ(a.slope, b.slope) << what;
    EXPECT_EQ(a.intercept, b.intercept) << what;
    EXPECT_EQ(a.slopeError, b.slopeError) << what;
    EXPECT_EQ(a.interceptError, b.interceptError) << what;
    EXPECT_EQ(a.decayRate, b.decayRate) << what;
    EXPECT_EQ(a.decayRateError, b.decayRateError) << what;
    EXPECT_EQ(a.initialIntensity, b.initialIntensity) << what;
    EXPECT_EQ(a.initialIntensityError, b.initialIntensityError) << what;
    EXPECT_EQ(a.halfLife, b.halfLife) << what;
    EXPECT_EQ(a.halfLifeError, b.halfLifeError) << what;
}

// A covariance holds NaN where T is undefined (lambda = 0), which no two
// doubles compare equal to: its bits, then.
std::vector<std::uint64_t> bitsOf(const std::vector<double>& values)
{
    std::vector<std::uint64_t> bits;
    for (const double v : values)
        bits.push_back(std::bit_cast<std::uint64_t>(v));
    return bits;
}

void expectSameFit(const ModelFit& a, const ModelFit& b, const std::string& what)
{
    ASSERT_EQ(a.outcome, b.outcome) << what;
    EXPECT_EQ(a.iterations, b.iterations) << what;
    ASSERT_EQ(a.estimates.components.size(), b.estimates.components.size()) << what;
    expectSameEstimate(a.estimates.components[0], b.estimates.components[0], what);
    EXPECT_EQ(bitsOf(a.covariance), bitsOf(b.covariance)) << what;
    EXPECT_EQ(a.minusTwoLogLikelihood, b.minusTwoLogLikelihood) << what;
    EXPECT_EQ(a.pearsonChi2, b.pearsonChi2) << what;
    EXPECT_EQ(a.pValue, b.pValue) << what;
    ASSERT_EQ(a.scaled.has_value(), b.scaled.has_value()) << what;
    if (a.scaled)
        expectSameEstimate(a.scaled->components[0], b.scaled->components[0], what + " scaled");
}

class PlainFit : public ::testing::TestWithParam<PlainCase> {};

// The statistics' Poisson fit is the plain decay's ModelFit, and the models
// show that fit: given it, or making it themselves the same way.
TEST_P(PlainFit, IsOneForTheStatisticsAndTheModels)
{
    const ExactSamples& s = GetParam().samples;
    const DecayStatistics d = decayStatistics(s);
    ASSERT_TRUE(d.plainFit.has_value());
    ASSERT_EQ(d.poissonOutcome, PoissonOutcome::converged);
    ASSERT_TRUE(d.poisson.has_value());
    const ModelFit& plain = *d.plainFit;
    EXPECT_EQ(d.poissonIterations, plain.iterations);

    const PoissonFit& p = *d.poisson;
    expectSameEstimate(p, plain.estimates.components.at(0), "statistics");
    EXPECT_EQ(p.pearsonChi2, plain.pearsonChi2);
    EXPECT_EQ(p.degreesOfFreedom, plain.degreesOfFreedom);
    EXPECT_EQ(p.pearsonChi2PerDegree, plain.pearsonChi2PerDegree);
    EXPECT_EQ(p.pValue, plain.pValue);
    EXPECT_EQ(p.poorFit, plain.poorFit);
    ASSERT_EQ(p.scaled.has_value(), plain.scaled.has_value());
    if (p.scaled)
        expectSameEstimate(*p.scaled, plain.scaled->components.at(0), "statistics scaled");

    const CountingAnalysis given = analyseCounts(s, {}, &plain);
    expectSameFit(given.plain, plain, "given");
    const CountingAnalysis own = analyseCounts(s, {});
    expectSameFit(own.plain, plain, "made by the models");
    // Asked for nothing more, the model given is the plain decay itself.
    expectSameFit(own.model, plain, "model");
    EXPECT_FALSE(own.comparison.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainFit, ::testing::ValuesIn(plainCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlainFit, OfCountsAllTheSameIsTheirLevelWithoutAHalfLife)
{
    const ExactSamples s{{0, 1, 2, 3}, {500, 500, 500, 500}, true};
    const DecayStatistics d = decayStatistics(s);
    ASSERT_TRUE(d.poisson.has_value());
    EXPECT_EQ(d.poissonIterations, 0);
    EXPECT_EQ(d.poisson->slope, 0.0);
    EXPECT_FALSE(d.poisson->halfLife.has_value());
    // exp(ln 500) may come back an ulp off 500: chi^2 is then about 1e-28.
    EXPECT_LT(d.poisson->pearsonChi2, 1e-20);
    EXPECT_NEAR(*d.poisson->initialIntensity, 500.0, 1e-12);
}

struct LikelihoodCase {
    const char* name;
    ExactSamples samples;
    CountingOptions options;
};

void PrintTo(const LikelihoodCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<LikelihoodCase> likelihoodCases()
{
    CountingOptions fitted;
    fitted.fitBackground = true;
    CountingOptions fixed;
    fixed.background = 50.0;
    CountingOptions deadTime;
    deadTime.deadTime = 2e-5;
    deadTime.interval = 2.0;
    CountingOptions two;
    two.components = ComponentCount::two;
    two.fitBackground = true;
    return {
        // Counts below 16 and above, where ln y! takes its two ways: the
        // second's series matters most just above 16.
        {"small_counts", counts(60, 1, {30}, {15}, 0, 0, 21), {}},
        {"counts_from_16", counts(60, 1, {100}, {20}, 0, 0, 27), {}},
        {"large_counts", counts(40, 1, {2e6}, {30}, 0, 0, 22), {}},
        {"fitted_background", counts(60, 5, {1900}, {40}, 100, 0, 23), fitted},
        {"fixed_background", counts(60, 5, {1900}, {40}, 50, 0, 24), fixed},
        {"dead_time", counts(40, 5, {30000}, {50}, 0, 0, 25, 1e-5), deadTime},
        {"two_components", counts(181, 5, {2000, 200}, {24.6, 142}, 20, 0, 26), two},
    };
}

class FullLikelihood : public ::testing::TestWithParam<LikelihoodCase> {};

// -2 ln L of a fit, ln y! included, against the sum over its own means made
// here with std::lgamma in long double. Each sample's y ln m - m - ln y! is
// a few units from terms as large as y ln y, so the fit's sum in double is
// as exact as the rounding of those terms.
TEST_P(FullLikelihood, IsTheSumOverTheFitsMeans)
{
    const LikelihoodCase& c = GetParam();
    const CountingAnalysis a = analyseCounts(c.samples, c.options);
    for (const ModelFit* fit : {&a.plain, &a.model}) {
        ASSERT_EQ(fit->outcome, ModelOutcome::converged);
        long double sum = 0.0L;
        long double scale = 0.0L;
        for (std::size_t i = 0; i < c.samples.times.size(); ++i) {
            const long double m = fit->meanAt(c.samples.times[i]);
            const long double y = c.samples.intensities[i];
            const long double term = y > 0 ? y * std::log(m) : 0.0L;
            const long double factorial = std::lgamma(y + 1.0L);
            sum += term - m - factorial;
            scale += std::fabs(term) + m + factorial;
        }
        const auto expected = static_cast<double>(-2.0L * sum);
        EXPECT_NEAR(fit->minusTwoLogLikelihood, expected, 1e-14 * static_cast<double>(scale))
            << (fit == &a.plain ? "plain" : "model");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FullLikelihood, ::testing::ValuesIn(likelihoodCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Two components of one half-life: the information is singular, and the fit
// that shows why gives its values without errors that would keep no digit.
TEST(FitErrors, AreNotGivenWhereTheInformationIsSingular)
{
    const ExactSamples s = counts(60, 2, {2000, 2000}, {100, 100});
    const CountingAnalysis a = analyseCounts(s, [] {
        CountingOptions o;
        o.components = ComponentCount::two;
        return o;
    }());
    EXPECT_EQ(a.twoComponentFallback, TwoComponentFallback::singularInformation);
    ASSERT_TRUE(a.refusedTwoComponents.has_value());
    for (const DecayEstimate& c : a.refusedTwoComponents->estimates.components) {
        EXPECT_FALSE(c.halfLifeError.has_value());
        EXPECT_FALSE(c.initialIntensityError.has_value());
    }
    EXPECT_TRUE(a.refusedTwoComponents->covariance.empty());
    // The one component that is given has its errors.
    EXPECT_TRUE(a.model.estimates.components.at(0).halfLifeError.has_value());
}

}  // namespace
