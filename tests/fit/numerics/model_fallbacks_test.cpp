// The rules that keep a fit with a free background or two components, or
// give it up for a plainer model: each reason from the figures that decide it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fit/numerics/model_fallbacks.h"

using namespace decayfit;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// The rate follows from T as ln 2 / T and the slope is its negative, so the sign of T carries
// through: T = -50 gives a rate of about -0.0139 and a rising line. T must not be 0 here; the rows
// that hold 0 are the ones that did not converge, and twoFit builds no components for them.
DecayEstimate component(double halfLife, double halfLifeError)
{
    DecayEstimate e;
    e.decayRate = std::log(2.0) / halfLife;
    e.slope = -e.decayRate;
    e.halfLife = halfLife;
    e.halfLifeError = halfLifeError;
    return e;
}

// One row per verdict. The four half-life figures count only when converged is true, so rows that
// stopped fill them with 0. The flag with a default stands last so that a row can leave it out.
struct TwoRule {
    const char* name;
    double reciprocalCondition;
    std::vector<double> significance;
    bool converged;
    double fast, fastError, slow, slowError;
    TwoComponentFallback expected;
    // The slow component's profile does not bound its T towards 0.
    bool slowUndetermined = false;
};

void PrintTo(const TwoRule& c, std::ostream* os)
{
    *os << c.name;
}

// Builds only the figures the verdict is tested on, without running a fit; whatever is not set
// here keeps its default.
LikelihoodFit twoFit(const TwoRule& r)
{
    LikelihoodFit f;
    f.reciprocalCondition = r.reciprocalCondition;
    f.significance = r.significance;
    f.fit.outcome = r.converged ? ModelOutcome::converged : ModelOutcome::notConverged;
    // A fit that stopped gets no components and no profiles, so the verdict has to find its reason
    // from the conditioning and the outcome alone, before it looks at any half-life.
    if (r.converged) {
        f.fit.estimates.components = {component(r.fast, r.fastError),
                                      component(r.slow, r.slowError)};
        // Both profiles start out alike, and then only the second one, the slow component's, takes
        // its determined flag from the row. The order of the components above must therefore stay
        // fast, then slow.
        f.fit.halfLifeProfiles.resize(2, HalfLifeProfile{true, true, {}});
        f.fit.halfLifeProfiles[1].determined = !r.slowUndetermined;
    }
    return f;
}

// Each row changes few figures, so that one of them decides. A reciprocal condition of 1e-13 is
// refused while 1e-6 passes, and it is named ahead of a missing convergence, as
// singular_before_the_stop shows. For closeness both the ratio and the overlap count: 140 / 100 =
// 1.4 with 110 >= 110 is refused, 1.4 with 108 < 110 is kept, and 150 / 100 = 1.5 is kept although
// 160 >= 90.
const TwoRule twoRules[] = {
    {"separated", 1e-4, {30, 9}, true, 24.6, 0.5, 142, 5, TwoComponentFallback::none},
    {"singular",
     1e-13,
     {30, 9},
     true,
     24.6,
     0.5,
     142,
     5,
     TwoComponentFallback::singularInformation},
    {"singular_before_the_stop",
     1e-13,
     {30, 9},
     false,
     0,
     0,
     0,
     0,
     TwoComponentFallback::singularInformation},
    // A small amplitude is no reason: without it the other T would be biased.
    {"amplitude_below_two_sigma",
     1e-6,
     {30, 1.99},
     true,
     24.6,
     0.5,
     142,
     5,
     TwoComponentFallback::none},
    {"amplitude_at_two_sigma",
     1e-6,
     {30, 2.0},
     true,
     24.6,
     0.5,
     142,
     5,
     TwoComponentFallback::none},
    {"weak_before_the_stop", 1e-6, {0.5, 9}, false, 0, 0, 0, 0, TwoComponentFallback::notConverged},
    {"stopped", 1e-6, {30, 9}, false, 0, 0, 0, 0, TwoComponentFallback::notConverged},
    {"growing_component", 1e-6, {30, 9}, true, -50, 5, 142, 5, TwoComponentFallback::notDecaying},
    {"component_in_one_sample",
     1e-6,
     {30, 9},
     true,
     24.6,
     0.5,
     142,
     5,
     TwoComponentFallback::componentUndetermined,
     true},
    // 100 + 2 * 5 >= 140 - 2 * 15: the 2 sigma intervals overlap.
    {"close_and_overlapping",
     1e-6,
     {5, 5},
     true,
     100,
     5,
     140,
     15,
     TwoComponentFallback::halfLivesClose},
    // 100 + 2 * 4 < 140 - 2 * 15.
    {"close_but_apart", 1e-6, {5, 5}, true, 100, 4, 140, 15, TwoComponentFallback::none},
    // A factor 1.5 or more separates them, overlap or not.
    {"overlapping_but_far_enough",
     1e-6,
     {5, 5},
     true,
     100,
     30,
     150,
     30,
     TwoComponentFallback::none},
};

class TwoComponentRule : public ::testing::TestWithParam<TwoRule> {};

TEST_P(TwoComponentRule, GivesItsReason)
{
    EXPECT_EQ(twoComponentVerdict(twoFit(GetParam())), GetParam().expected);
}

// GoogleTest takes the row's name as part of the test's name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, TwoComponentRule, ::testing::ValuesIn(twoRules),
                         [](const auto& info) { return std::string(info.param.name); });

// An absent relativeError stands for a fit that could give B no error, which is a different case
// from an infinite one.
struct BackgroundRule {
    const char* name;
    double reciprocalCondition;
    std::optional<double> relativeError;
    bool converged;
    BackgroundFallback expected;
};

void PrintTo(const BackgroundRule& c, std::ostream* os)
{
    *os << c.name;
}

// The size of the error decides nothing: 0.1, 1.01 and infinity all keep the background. Its
// absence does, and counts as singular information even at a condition of 1e-5.
const BackgroundRule backgroundRules[] = {
    {"reached", 1e-5, 0.1, true, BackgroundFallback::none},
    {"error_of_all_of_it", 1e-5, 1.0, true, BackgroundFallback::none},
    // A large sigma(B) is no reason: B stays, and the quote says it is poorly known.
    {"error_above_value", 1e-5, 1.01, true, BackgroundFallback::none},
    {"error_above_value_before_the_stop", 1e-5, 3.0, false, BackgroundFallback::notConverged},
    {"infinite_relative_error", 1e-5, inf, true, BackgroundFallback::none},
    {"singular", 1e-13, 0.1, true, BackgroundFallback::singularInformation},
    {"no_error", 1e-5, std::nullopt, true, BackgroundFallback::singularInformation},
    {"stopped", 1e-5, 0.1, false, BackgroundFallback::notConverged},
};

class BackgroundFitRule : public ::testing::TestWithParam<BackgroundRule> {};

TEST_P(BackgroundFitRule, GivesItsReason)
{
    const BackgroundRule& r = GetParam();
    LikelihoodFit f;
    f.reciprocalCondition = r.reciprocalCondition;
    f.backgroundRelativeError = r.relativeError;
    f.fit.outcome = r.converged ? ModelOutcome::converged : ModelOutcome::notConverged;
    EXPECT_EQ(backgroundVerdict(f), r.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackgroundFitRule, ::testing::ValuesIn(backgroundRules),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
