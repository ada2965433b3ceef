// The search for a profile-likelihood interval's ends: exact where the
// likelihood is normal, at the rise where it is not, open where the
// likelihood never falls so far, and unknown where a profile fit fails.
#include "fit/numerics/profile_interval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace decayfit {
namespace {

TEST(ProfileInterval, ANormalLikelihoodGivesTheWaldEnds)
{
    const auto excess = [](double v) { return std::pow((v - 2.0) / 0.5, 2); };
    const ProfileEnds ends = profileEnds(excess, {2.0, 0.5, profileRise95, -100.0, 100.0});
    ASSERT_TRUE(ends.evaluated);
    ASSERT_TRUE(ends.below && ends.above);
    const double half = std::sqrt(profileRise95) * 0.5;
    EXPECT_NEAR(*ends.below, 2.0 - half, 1e-11);
    EXPECT_NEAR(*ends.above, 2.0 + half, 1e-11);
}

TEST(ProfileInterval, AnAsymmetricLikelihoodRisesByTheSameAmountAtBothEnds)
{
    // A Poisson mean m of one count of 10: -2 ln L rises by 2 (10 ln(10/m) - 10 + m).
    const auto excess = [](double m) { return 2.0 * (10.0 * std::log(10.0 / m) - 10.0 + m); };
    const ProfileEnds ends = profileEnds(excess, {10.0, std::sqrt(10.0), profileRise95, 0.0, 1e6});
    ASSERT_TRUE(ends.below && ends.above);
    // To the search's tolerance: 1e-6 of the signed root.
    EXPECT_NEAR(excess(*ends.below), profileRise95, 1e-5);
    EXPECT_NEAR(excess(*ends.above), profileRise95, 1e-5);
    // Longer above than below, as for any count.
    EXPECT_GT(*ends.above - 10.0, 10.0 - *ends.below);
}

TEST(ProfileInterval, ALikelihoodThatNeverFallsSoFarLeavesThatSideOpen)
{
    // Above the estimate -2 ln L levels off at 1: no end before the ceiling.
    const auto excess = [](double v) {
        return v < 1.0 ? std::pow(v - 1.0, 2) / 0.01 : 1.0 - std::exp(-(v - 1.0));
    };
    const ProfileEnds ends = profileEnds(excess, {1.0, 0.1, profileRise95, 0.0, 1e6});
    EXPECT_TRUE(ends.evaluated);
    ASSERT_TRUE(ends.below);
    EXPECT_NEAR(*ends.below, 1.0 - 0.1 * std::sqrt(profileRise95), 1e-11);
    EXPECT_FALSE(ends.above);
}

TEST(ProfileInterval, AFailedProfileFitLeavesTheEndsUnknown)
{
    const auto excess = [](double v) {
        return v > 3.0 ? std::numeric_limits<double>::quiet_NaN() : (v - 2.0) * (v - 2.0);
    };
    EXPECT_FALSE(profileEnds(excess, {2.0, 1.0, profileRise95, -100.0, 100.0}).evaluated);
}

TEST(ProfileInterval, APointOfLikelihoodZeroIsComeBackFrom)
{
    // Beyond 2.5 no fit has any likelihood: the end below it is still found.
    const auto excess = [](double v) {
        return v > 2.5 ? std::numeric_limits<double>::infinity() : std::pow((v - 2.0) / 0.1, 2);
    };
    const ProfileEnds ends = profileEnds(excess, {2.0, 1.0, profileRise95, -100.0, 100.0});
    ASSERT_TRUE(ends.above);
    EXPECT_NEAR(*ends.above, 2.0 + 0.1 * std::sqrt(profileRise95), 1e-11);
}

// Where the likelihood vanishes before -2 ln L has risen so far, the end is
// that wall, found in a few dozen fits and not by creeping up on it.
TEST(ProfileInterval, AWallBeforeTheRiseIsTheEnd)
{
    const auto excess = [](double v) {
        return v > 2.5 ? std::numeric_limits<double>::infinity() : std::pow(v - 2.0, 2);
    };
    const ProfileEnds ends = profileEnds(excess, {2.0, 1.0, profileRise95, -100.0, 100.0});
    ASSERT_TRUE(ends.evaluated);
    ASSERT_TRUE(ends.above && ends.below);
    EXPECT_NEAR(*ends.above, 2.5, 1e-6);
    EXPECT_NEAR(*ends.below, 2.0 - std::sqrt(profileRise95), 1e-11);
    EXPECT_LT(ends.evaluations, 100);
}

}  // namespace
}  // namespace decayfit
