// Whether the counting models' errors mean what they say: over 500 generated
// files with known truth per model, the fitted half-life lies within 1 sigma
// of the truth in about 68 % of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "fit/numerics/counting_models.h"

using namespace decayfit;

namespace {

constexpr int files = 500;
// P(|z| <= 1) of a normal estimate, and 4 standard deviations of the share of
// 500 files: sqrt(0.683 * 0.317 / 500) = 0.0208.
constexpr double expectedShare = 0.6827;
constexpr double allowed = 4.0 * 0.0208;

struct Coverage {
    const char* name;
    std::uint64_t seed;
    int samples;
    double step;  // seconds between samples
    std::vector<double> amplitudes;
    std::vector<double> halfLives;
    double background;
    double deadTimeRatio;  // tau / dt of the counter that made the counts
    CountingOptions options;
    // A fixed background measured over one interval: B for the fit is a
    // Poisson draw of the true one, and S its square root.
    bool measuredBackground;
};

void PrintTo(const Coverage& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<Coverage> coverages()
{
    CountingOptions fitted;
    fitted.fitBackground = true;
    CountingOptions deadTime;
    deadTime.deadTime = 1e-5;
    deadTime.interval = 2.0;
    CountingOptions two;
    two.components = ComponentCount::two;
    CountingOptions twoFitted = two;
    twoFitted.fitBackground = true;
    return {
        {"fixed_background_5", 11, 61, 5, {1900}, {40}, 100, 0, {}, true},
        {"fixed_background_30", 16, 81, 5, {1400}, {40}, 600, 0, {}, true},
        {"fitted_background", 12, 81, 5, {1400}, {40}, 600, 0, fitted, false},
        // 20 % of the first count lost.
        {"dead_time", 13, 31, 10, {50000}, {50}, 0, 5e-6, deadTime, false},
        {"two_components", 14, 121, 5, {2000, 200}, {24.6, 142}, 0, 0, two, false},
        {"two_components_fitted_background",
         15,
         181,
         5,
         {2000, 200},
         {24.6, 142},
         20,
         0,
         twoFitted,
         false},
    };
}

class CountingCoverage : public ::testing::TestWithParam<Coverage> {};

TEST_P(CountingCoverage, HalfLifeWithinOneSigmaInTwoThirdsOfTheFiles)
{
    const Coverage& c = GetParam();
    std::mt19937_64 random(c.seed);
    const std::size_t components = c.amplitudes.size();
    std::vector<int> inside(components, 0);
    for (int file = 0; file < files; ++file) {
        ExactSamples s;
        for (int i = 0; i < c.samples; ++i) {
            const double x = c.step * i;
            double mu = c.background;
            for (std::size_t k = 0; k < components; ++k)
                mu += c.amplitudes[k] * std::exp2(-x / c.halfLives[k]);
            const double m = mu / (1.0 + c.deadTimeRatio * mu);
            s.times.push_back(x);
            s.intensities.push_back(
                static_cast<double>(std::poisson_distribution<std::int64_t>(m)(random)));
        }
        CountingOptions options = c.options;
        if (c.measuredBackground)
            options.background =
                static_cast<double>(std::poisson_distribution<std::int64_t>(c.background)(random));
        const CountingAnalysis a = analyseCounts(s, options);
        ASSERT_EQ(a.backgroundFallback, BackgroundFallback::none) << "file " << file;
        ASSERT_EQ(a.twoComponentFallback, TwoComponentFallback::none) << "file " << file;
        ASSERT_EQ(a.model.outcome, ModelOutcome::converged) << "file " << file;
        for (std::size_t k = 0; k < components; ++k) {
            const DecayEstimate& e = a.model.estimates.components.at(k);
            double sigma = e.halfLifeError.value();
            if (c.measuredBackground)
                sigma = a.model.halfLifeErrorParts.at(k).combined.value();
            if (std::fabs(e.halfLife.value() - c.halfLives[k]) <= sigma)
                ++inside[k];
        }
    }
    for (std::size_t k = 0; k < components; ++k) {
        const double share = inside[k] / static_cast<double>(files);
        EXPECT_NEAR(share, expectedShare, allowed) << "half-life " << k + 1;
        std::printf("%s, half-life %zu: %.3f within 1 sigma\n", c.name, k + 1, share);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, CountingCoverage, ::testing::ValuesIn(coverages()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
