// The counting models' refusals of bad input, their fallbacks on counts
// (the rules themselves: model_fallbacks_test), and the figures that follow
// from a fit: the curves, the background's error, the line on the corrected
// counts and the ratio test.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "fit/numerics/counting_models.h"
#include "fit/numerics/decay_statistics.h"
#include "fit/numerics/straight_line.h"

using namespace decayfit;

namespace {

// NaN compares false with every number, so a check written only as b < 0 would let it through. The
// option and time cases below use it for that reason.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The rounded means of a law: counts without noise, the same on every machine.
ExactSamples exactCounts(int n, double step, const std::vector<double>& amplitudes,
                         const std::vector<double>& halfLives, double background = 0.0,
                         double deadTimeRatio = 0.0, double firstTime = 0.0)
{
    ExactSamples s;
    for (int i = 0; i < n; ++i) {
        const double x = firstTime + step * i;
        double mu = background;
        // Decay runs from firstTime, so an amplitude is the value at the first sample. Amplitude
        // 1900, half-life 40 and background 100 give 1900 / 2 + 100 = 1050 at 40 s after it.
        for (std::size_t k = 0; k < amplitudes.size(); ++k)
            mu += amplitudes[k] * std::exp2(-(x - firstTime) / halfLives[k]);
        s.times.push_back(x);
        // The observed mean after dead-time losses, rounded to a whole count. A true mean of 22200
        // at a ratio of 1e-5 becomes 22200 / 1.222, stored as 18167; a ratio of 0 leaves the mean
        // unchanged.
        s.intensities.push_back(std::round(mu / (1.0 + deadTimeRatio * mu)));
    }
    return s;
}

// The lengths are not compared, so a test can build samples with more times than counts. Whole is
// set to false by the case that holds 500.5.
ExactSamples samplesOf(std::vector<double> times, std::vector<double> counts, bool whole = true)
{
    return ExactSamples{std::move(times), std::move(counts), whole};
}

// The tolerance scales with b, so the reference value goes second. With b = 0 only an exact 0
// passes, and a NaN on either side gives false.
bool near(double a, double b, double relative)
{
    return std::fabs(a - b) <= relative * std::fabs(b);
}

// ---- bad input -------------------------------------------------------------

struct BadInput {
    const char* name;
    ExactSamples samples;
    CountingOptions options;
    CountingProblem problem;
    // Counted from 0, and empty when the refusal concerns the input as a whole, such as too few
    // samples.
    std::optional<std::size_t> sample;
};

void PrintTo(const BadInput& c, std::ostream* os)
{
    *os << c.name;
}

// Leaving s out is not the same as passing 0: without it the analysis picks the background's error
// itself, as the BackgroundError cases show.
CountingOptions withBackground(double b, std::optional<double> s = std::nullopt)
{
    CountingOptions o;
    o.background = b;
    o.backgroundError = s;
    return o;
}

// Both are optional so that a test can give one without the other, which breaks a rule of its own.
CountingOptions withDeadTime(std::optional<double> tau, std::optional<double> dt)
{
    CountingOptions o;
    o.deadTime = tau;
    o.interval = dt;
    return o;
}

CountingOptions twoComponents()
{
    CountingOptions o;
    o.components = ComponentCount::two;
    return o;
}

// A half-life of 10 in five samples, the fewest accepted for two components. The option tests
// share it because nothing in it is refused, so a throw there comes from the options.
const ExactSamples decay = samplesOf({0, 10, 20, 30, 40}, {1000, 500, 250, 125, 62});

std::vector<BadInput> badInputs()
{
    // Several cases sit on or near a limit. A background of 1000 equals the largest count, which
    // is already enough for refusal. In the later saturation case 300 * 1e-3 / 2 = 0.15 passes and
    // 2500 * 1e-3 / 2 = 1.25 does not, so index 1 is named although the first sample is fine.
    return {
        {"not_counts",
         samplesOf({0, 10, 20}, {1000, 500.5, 250}, false),
         {},
         CountingProblem::notCounts,
         1},
        {"negative_count",
         samplesOf({0, 10, 20}, {1000, -1, 250}),
         {},
         CountingProblem::negativeCount,
         1},
        {"infinite_count",
         samplesOf({0, 10, 20}, {1000, 500, inf}),
         {},
         CountingProblem::negativeCount,
         2},
        {"background_above_every_sample",
         decay,
         withBackground(1000.0),
         CountingProblem::backgroundAboveSamples,
         {}},
        // 1000 * 1e-3 / 1 = 1: the counter would have been dead all the time.
        {"dead_time_saturated_first", decay, withDeadTime(1e-3, 1.0),
         CountingProblem::deadTimeSaturated, 0},
        {"dead_time_saturated_later", samplesOf({0, 10, 20}, {300, 2500, 100}),
         withDeadTime(1e-3, 2.0), CountingProblem::deadTimeSaturated, 1},
        {"two_components_of_four_samples",
         samplesOf({0, 10, 20, 30}, {1000, 500, 250, 125}),
         twoComponents(),
         CountingProblem::tooFewForTwoComponents,
         {}},
    };
}

class CountingBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(CountingBadInput, IsRefusedNamingTheCause)
{
    const BadInput& c = GetParam();
    try {
        analyseCounts(c.samples, c.options);
        // FAIL records the failure and returns without throwing, so the handler below does not see
        // it. An exception of an unrelated type leaves the test and is reported by GoogleTest.
        FAIL() << "accepted";
    } catch (const CountingInputError& e) {
        EXPECT_EQ(e.problem(), c.problem) << e.what();
        EXPECT_EQ(e.sample(), c.sample) << e.what();
        // The message counts samples from 1 for the reader while sample() counts from 0: index 1
        // must appear as "sample 2".
        if (c.sample) {
            EXPECT_NE(std::string(e.what()).find("sample " + std::to_string(*c.sample + 1)),
                      std::string::npos)
                << e.what();
        }
    }
}

// The names are plain character pointers, and GoogleTest wants a std::string from this function,
// hence the conversion.
INSTANTIATE_TEST_SUITE_P(Cases, CountingBadInput, ::testing::ValuesIn(badInputs()),
                         [](const auto& info) { return std::string(info.param.name); });

struct BrokenRule {
    const char* name;
    CountingOptions options;
    OptionRule rule;
};

std::vector<BrokenRule> brokenRules()
{
    CountingOptions both = withBackground(10.0);
    both.fitBackground = true;
    // Built by hand because withBackground would set the background as well, and then the rule
    // would hold.
    CountingOptions errorAlone;
    errorAlone.backgroundError = 3.0;
    // Each set breaks a single rule, so the expected answer does not depend on the order in which
    // the rules are checked. Keep that when adding one.
    return {
        {"negative_background", withBackground(-1.0), OptionRule::backgroundNotNegative},
        {"nan_background", withBackground(nan), OptionRule::backgroundNotNegative},
        {"infinite_background", withBackground(inf), OptionRule::backgroundNotNegative},
        {"negative_background_error", withBackground(10.0, -2.0),
         OptionRule::backgroundErrorNotNegative},
        {"nan_background_error", withBackground(10.0, nan), OptionRule::backgroundErrorNotNegative},
        {"background_error_alone", errorAlone, OptionRule::backgroundErrorNeedsBackground},
        {"background_fixed_and_fitted", both, OptionRule::backgroundFixedOrFitted},
        {"negative_dead_time", withDeadTime(-1e-6, 1.0), OptionRule::deadTimeNotNegative},
        {"nan_dead_time", withDeadTime(nan, 1.0), OptionRule::deadTimeNotNegative},
        {"zero_interval", withDeadTime(1e-6, 0.0), OptionRule::intervalPositive},
        {"infinite_interval", withDeadTime(1e-6, inf), OptionRule::intervalPositive},
        {"negative_interval", withDeadTime(1e-6, -1.0), OptionRule::intervalPositive},
        {"dead_time_without_interval", withDeadTime(1e-6, std::nullopt),
         OptionRule::deadTimeNeedsInterval},
        {"interval_without_dead_time", withDeadTime(std::nullopt, 1.0),
         OptionRule::intervalNeedsDeadTime},
    };
}

class CountingOptionRules : public ::testing::TestWithParam<BrokenRule> {};

// Options that break a rule are named by it, and the models refuse them as
// what the caller guarantees.
TEST_P(CountingOptionRules, NameTheRuleBroken)
{
    const BrokenRule& c = GetParam();
    EXPECT_EQ(brokenOptionRule(c.options), c.rule);
    EXPECT_THROW(analyseCounts(decay, c.options), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Cases, CountingOptionRules, ::testing::ValuesIn(brokenRules()),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameterized tests above are registered as Cases/CountingOptionRules, so this plain TEST
// can use the same suite name without mixing two fixtures in one suite.
TEST(CountingOptionRules, HoldForEveryModel)
{
    // Every option at once except a fitted background, which cannot go with a fixed one. The other
    // sets lie on the edges: a background of 0, a dead time of 0 and a tiny but positive interval
    // are all allowed.
    CountingOptions all = withBackground(3.0, 1.5);
    all.deadTime = 1e-6;
    all.interval = 10.0;
    all.components = ComponentCount::two;
    for (const CountingOptions& options :
         {CountingOptions{}, withBackground(0.0), withDeadTime(0.0, 1e-9), all})
        EXPECT_EQ(brokenOptionRule(options), std::nullopt);
}

TEST(CountingInput, FiveSamplesAreEnoughForTwoComponents)
{
    // Two amplitudes and two half-lives are four free parameters, so five samples leave one degree
    // of freedom; four samples would leave none and are refused above.
    EXPECT_NO_THROW(analyseCounts(decay, twoComponents()));
}

TEST(CountingInput, WhatTheCallerGuaranteesIsAnInvalidArgument)
{
    // Three ways to break what the caller guarantees: more times than counts, samples that all
    // share one time and so have no slope, and a time that is not a number.
    EXPECT_THROW(analyseCounts(samplesOf({0, 10}, {100}), {}), std::invalid_argument);
    EXPECT_THROW(analyseCounts(samplesOf({5, 5, 5}, {100, 90, 80}), {}), std::invalid_argument);
    EXPECT_THROW(analyseCounts(samplesOf({0, nan}, {100, 90}), {}), std::invalid_argument);
}

// ---- the fallbacks on counts ---------------------------------------------------

struct Fallback {
    const char* name;
    ExactSamples samples;
    CountingOptions options;
    // This and the next field are the expected reasons for giving up part of the model; none means
    // that part was kept.
    BackgroundFallback background;
    TwoComponentFallback two;
    std::size_t components;  // of the model given
    BackgroundKind kind;
};

void PrintTo(const Fallback& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<Fallback> fallbacks()
{
    CountingOptions fitted;
    fitted.fitBackground = true;
    CountingOptions twoFitted = twoComponents();
    twoFitted.fitBackground = true;
    // The cases fix where the fallbacks begin. With a half-life of 1e7 over 145 s the decay loses
    // about 0.01 of 1000, so every rounded count is 1100 and the information matrix is singular.
    // Half-lives of 24.6 and 142 differ by a factor of 5.8 and stay two components, while 100 and
    // 140, a factor of 1.4, become one.
    return {
        // 38 s of a 400 s decay over a background of 1 %.
        {"background_not_reached", exactCounts(20, 2, {5000}, {400}, 50), fitted,
         BackgroundFallback::none, TwoComponentFallback::none, 1, BackgroundKind::fitted},
        // No decay to tell the background from.
        {"no_decay_under_the_background", exactCounts(30, 5, {1000}, {1e7}, 100), fitted,
         BackgroundFallback::singularInformation, TwoComponentFallback::none, 1,
         BackgroundKind::none},
        {"background_reached", exactCounts(60, 5, {1900}, {40}, 100), fitted,
         BackgroundFallback::none, TwoComponentFallback::none, 1, BackgroundKind::fitted},
        {"silver", exactCounts(121, 5, {2000, 200}, {24.6, 142}), twoComponents(),
         BackgroundFallback::none, TwoComponentFallback::none, 2, BackgroundKind::none},
        {"silver_over_a_background", exactCounts(181, 5, {2000, 200}, {24.6, 142}, 20), twoFitted,
         BackgroundFallback::none, TwoComponentFallback::none, 2, BackgroundKind::fitted},
        // Two components asked of silver without a background: B goes, both stay.
        {"silver_without_background", exactCounts(121, 5, {2000, 200}, {24.6, 142}), twoFitted,
         BackgroundFallback::none, TwoComponentFallback::none, 2, BackgroundKind::fitted},
        // Five counts of 5000 against the first.
        {"second_component_too_small", exactCounts(60, 5, {5000, 5}, {20, 200}), twoComponents(),
         BackgroundFallback::none, TwoComponentFallback::none, 2, BackgroundKind::none},
        {"half_lives_of_100_and_140", exactCounts(50, 10, {1e5, 1e5}, {100, 140}), twoComponents(),
         BackgroundFallback::none, TwoComponentFallback::halfLivesClose, 1, BackgroundKind::none},
    };
}

class CountingFallback : public ::testing::TestWithParam<Fallback> {};

TEST_P(CountingFallback, GivesTheModelTheCountsSupport)
{
    const Fallback& c = GetParam();
    const CountingAnalysis a = analyseCounts(c.samples, c.options);
    EXPECT_EQ(a.backgroundFallback, c.background);
    EXPECT_EQ(a.twoComponentFallback, c.two);
    // A refused model is kept beside the given one exactly when its fallback happened, so either
    // can be used to tell.
    EXPECT_EQ(a.refusedBackground.has_value(), c.background != BackgroundFallback::none);
    EXPECT_EQ(a.refusedTwoComponents.has_value(), c.two != TwoComponentFallback::none);
    // The checks below index the components, so a model that did not converge has to end the test
    // here.
    ASSERT_EQ(a.model.outcome, ModelOutcome::converged);
    EXPECT_EQ(a.model.estimates.components.size(), c.components);
    EXPECT_EQ(a.model.shape.background, c.kind);
    EXPECT_EQ(a.model.estimates.backgroundError.has_value(), c.kind == BackgroundKind::fitted);
    // The given model is the one asked for or a plainer one, never the plain
    // decay's figures under another name.
    if (c.components == 1 && c.kind == BackgroundKind::none) {
        // The plain decay is not compared with itself. The slopes must be equal to the last bit,
        // not merely close, as both stand for the same fit.
        EXPECT_FALSE(a.comparison.has_value());
        EXPECT_EQ(a.model.estimates.components[0].slope, a.plain.estimates.components[0].slope);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CountingFallback, ::testing::ValuesIn(fallbacks()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- figures that follow from a fit -------------------------------------------

TEST(CountingModels, CurvesAreTheFitsMeans)
{
    // Two components over a background, seen through a dead time.
    CountingOptions o = twoComponents();
    o.fitBackground = true;
    // With the interval below this gives a ratio of 2e-5 / 2 = 1e-5, the one the counts are made
    // with. Halving a double is exact, which is why the ratio can be tested with EXPECT_EQ.
    o.deadTime = 2e-5;
    o.interval = 2.0;
    const ExactSamples s = exactCounts(181, 5, {20000, 2000}, {24.6, 142}, 200, 1e-5);
    const CountingAnalysis a = analyseCounts(s, o);
    ASSERT_EQ(a.twoComponentFallback, TwoComponentFallback::none);
    ASSERT_EQ(a.backgroundFallback, BackgroundFallback::none);
    const ModelFit& f = a.model;
    EXPECT_EQ(f.shape.deadTimeRatio, 1e-5);
    double chi2 = 0.0;
    for (std::size_t i = 0; i < s.times.size(); ++i) {
        const double x = s.times[i];
        // The mean is rebuilt from its parts in the order the model uses: components and
        // background are summed first, and the dead time then acts on the sum. Applying it to each
        // part separately would give another value.
        const double mu = f.componentAt(0, x) + f.componentAt(1, x) + f.background;
        EXPECT_TRUE(near(f.trueMeanAt(x), mu, 1e-14));
        EXPECT_TRUE(near(f.meanAt(x), mu / (1.0 + 1e-5 * mu), 1e-14));
        // A Pearson residual: the difference from the observed mean over that mean's square root.
        // A count of 110 at a mean of 100 gives 1.
        const double r = f.residualAt(x, s.intensities[i]);
        EXPECT_TRUE(near(r, (s.intensities[i] - f.meanAt(x)) / std::sqrt(f.meanAt(x)), 1e-14));
        chi2 += r * r;
    }
    // The residuals are the fit's own: their squares sum to its chi^2.
    EXPECT_TRUE(near(chi2, f.pearsonChi2, 1e-10)) << chi2 << " " << f.pearsonChi2;
    // Counts without noise: the fit finds the law they were rounded from.
    EXPECT_TRUE(near(*f.estimates.components[0].halfLife, 24.6, 1e-3));
    // The limits allow for rounding to whole counts: 0.142 s on this half-life and 2 counts on the
    // background of 200.
    EXPECT_TRUE(near(*f.estimates.components[1].halfLife, 142, 1e-3));
    EXPECT_TRUE(near(f.background, 200, 1e-2));
    // The shorter half-life comes first. Tests that read component 0 as the fast one depend on
    // this order.
    EXPECT_LT(*f.estimates.components[0].halfLife, *f.estimates.components[1].halfLife);
}

TEST(CountingModels, CorrelationsOfTheFreeParameters)
{
    CountingOptions o = twoComponents();
    o.fitBackground = true;
    const CountingAnalysis a = analyseCounts(exactCounts(181, 5, {2000, 200}, {24.6, 142}, 20), o);
    const ModelFit& f = a.model;
    // Two amplitudes, two half-lives and the background. The size must hold before the covariance
    // is indexed below.
    ASSERT_EQ(f.parameters.size(), 5U);
    // The matrix is stored flat, five values to a row, so 1 * 5 + 1 = 6 is the variance of the
    // second parameter, which the check below matches with the error of the first half-life.
    ASSERT_EQ(f.covariance.size(), 25U);
    const std::optional<double> t1t2 = f.correlation(Parameter::halfLife1, Parameter::halfLife2);
    ASSERT_TRUE(t1t2.has_value());
    EXPECT_EQ(t1t2, f.correlation(Parameter::halfLife2, Parameter::halfLife1));
    // Here they rise together: a slower fast component leaves the tail to a
    // slower slow one.
    EXPECT_GT(*t1t2, 0.0);
    EXPECT_LT(*t1t2, 1.0);
    EXPECT_TRUE(near(*f.correlation(Parameter::background, Parameter::background), 1.0, 1e-12));
    // sigma(T) from the covariance is the estimate's own.
    EXPECT_TRUE(
        near(std::sqrt(f.covariance[1 * 5 + 1]), *f.estimates.components[0].halfLifeError, 1e-12));
    // Fitted with default options, so neither a background nor a second half-life is free. A
    // correlation with a parameter that is not in the fit is empty and not 0.
    const CountingAnalysis one = analyseCounts(exactCounts(60, 5, {1900}, {40}, 100), {});
    EXPECT_FALSE(one.model.correlation(Parameter::halfLife1, Parameter::background).has_value());
    EXPECT_FALSE(one.model.correlation(Parameter::halfLife1, Parameter::halfLife2).has_value());
}

struct BackgroundErrorCase {
    const char* name;
    double background;
    std::optional<double> given;
    // The S that the analysis must use, whether it was given or derived from B.
    double expected;
    BackgroundErrorSource source;
};

void PrintTo(const BackgroundErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

// A given error wins even when it is 0. Without one, a whole B is taken as a count with S =
// sqrt(100) = 10, while 100.5 cannot be a single count and gets S = 0.
const BackgroundErrorCase backgroundErrors[] = {
    {"whole_number_counted_once", 100.0, std::nullopt, 10.0, BackgroundErrorSource::squareRootOfB},
    {"not_a_count", 100.5, std::nullopt, 0.0, BackgroundErrorSource::zeroNotACount},
    {"given", 100.5, 3.5, 3.5, BackgroundErrorSource::given},
    {"given_zero", 100.0, 0.0, 0.0, BackgroundErrorSource::given},
};

class BackgroundError : public ::testing::TestWithParam<BackgroundErrorCase> {};

TEST_P(BackgroundError, GivesSAndItsPartOfSigmaT)
{
    const BackgroundErrorCase& c = GetParam();
    const CountingAnalysis a =
        analyseCounts(exactCounts(61, 5, {1900}, {40}, 100), withBackground(c.background, c.given));
    EXPECT_EQ(a.backgroundError, c.expected);
    EXPECT_EQ(a.backgroundErrorSource, c.source);
    ASSERT_EQ(a.model.halfLifeErrorParts.size(), 1U);
    const HalfLifeErrorParts& parts = a.model.halfLifeErrorParts[0];
    // All three are dereferenced below, so one missing part ends the test here.
    ASSERT_TRUE(parts.fromFit && parts.fromBackground && parts.combined);
    // The estimate's own error is the fit's part alone and leaves out the background's. Code that
    // needs the whole sigma(T) has to read combined.
    EXPECT_EQ(*parts.fromFit, *a.model.estimates.components[0].halfLifeError);
    // The two parts are independent and add in quadrature: 0.3 and 0.4 would give 0.5.
    EXPECT_TRUE(near(*parts.combined, std::hypot(*parts.fromFit, *parts.fromBackground), 1e-15));
    if (c.expected == 0.0) {
        EXPECT_EQ(*parts.fromBackground, 0.0);
    } else {
        // A higher B leaves less decay and a shorter T: dT/dB < 0, and its
        // size from two refits at B -+ S/100.
        const double h = c.expected / 100.0;
        // Refits the same counts with another B. Only the half-life is read, not its error.
        const auto halfLifeAt = [&](double b) {
            return *analyseCounts(exactCounts(61, 5, {1900}, {40}, 100), withBackground(b, 1.0))
                        .model.estimates.components[0]
                        .halfLife;
        };
        // A central difference: S = 10 gives h = 0.1, so the refits are at 99.9 and 100.1 and
        // their difference is divided by 0.2. The step is small enough for the curvature to stay
        // within the 1e-4 allowed below.
        const double slope =
            (halfLifeAt(c.background + h) - halfLifeAt(c.background - h)) / (2 * h);
        EXPECT_LT(slope, 0.0);
        EXPECT_TRUE(near(*parts.fromBackground, std::fabs(slope) * c.expected, 1e-4))
            << *parts.fromBackground << " " << std::fabs(slope) * c.expected;
    }
    // The straight line carries its own error parts. Its background part must vanish exactly when
    // S is 0, just as for the model.
    ASSERT_TRUE(a.line && a.line->halfLifeErrorParts);
    EXPECT_EQ(a.line->halfLifeErrorParts->fromBackground.value() == 0.0, c.expected == 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BackgroundError, ::testing::ValuesIn(backgroundErrors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CountingModels, LineLeavesOutTheSamplesAtOrBelowTheBackground)
{
    const ExactSamples s =
        samplesOf({0, 10, 20, 30, 40, 50, 60}, {1000, 520, 280, 160, 100, 50, 45});
    // With B = 50 the last two counts leave 0 and -5, which have no logarithm. Samples 5 and 6,
    // counted from 0, must therefore be left out; the fifth leaves 50 and stays.
    const CountingAnalysis a = analyseCounts(s, withBackground(50.0));
    ASSERT_TRUE(a.line.has_value());
    EXPECT_EQ(a.line->leftOut, (std::vector<std::size_t>{5, 6}));
    std::vector<double> x{0, 10, 20, 30, 40};
    std::vector<double> lnY;
    for (const double y : {1000.0, 520.0, 280.0, 160.0, 100.0})
        lnY.push_back(std::log(y - 50.0));
    // The same line fitted directly to the five samples kept, so the test checks what goes into
    // the fit and not the fitting itself.
    const StraightLine line = fitStraightLine(x, lnY);
    ASSERT_TRUE(a.line->line.has_value());
    EXPECT_TRUE(near(a.line->line->slope, line.slope, 1e-13));
    EXPECT_TRUE(near(a.line->line->intercept, line.intercept, 1e-13));
}

TEST(CountingModels, DeadTimeCorrectsTheLineAndWarnsAboveTenPercent)
{
    // n tau / dt of 0.1, 0.095 and 0.09: corrections of 11.1 %, 10.5 % and 9.9 %.
    const ExactSamples s = samplesOf({0, 1, 2, 3, 4, 5}, {1000, 950, 900, 800, 700, 600});
    const CountingAnalysis a = analyseCounts(s, withDeadTime(2e-4, 2.0));
    EXPECT_EQ(a.largeDeadTimeCorrections, (std::vector<std::size_t>{0, 1}));
    ASSERT_TRUE(a.line && a.line->line);
    EXPECT_TRUE(a.line->leftOut.empty());
    // No background was given, so the line has no background part to report, even though the dead
    // time was corrected.
    EXPECT_FALSE(a.line->halfLifeErrorParts.has_value());
    std::vector<double> lnY;
    // The inverse of the loss formula in exactCounts: the true count is n / (1 - n * tau / dt),
    // here 1000 / 0.9 = 1111.1 for the first sample. At n * tau / dt = 1 it would divide by zero,
    // which is why saturated counts are refused.
    for (const double n : s.intensities)
        lnY.push_back(std::log(n / (1.0 - n * 1e-4)));
    const StraightLine line = fitStraightLine(s.times, lnY);
    EXPECT_TRUE(near(a.line->line->slope, line.slope, 1e-13));
    // The losses make the observed decay look slower than the true one.
    EXPECT_LT(*a.model.estimates.components[0].halfLife, *a.plain.estimates.components[0].halfLife);
}

TEST(CountingModels, ModelsWithNothingToAddGiveThePlainDecay)
{
    const ExactSamples s = exactCounts(30, 3, {6000}, {20});
    // Both options are present but equal to 0, so they take the path of a fixed background or a
    // dead time and must still end at the plain figures.
    for (const CountingOptions& o : {withBackground(0.0), withDeadTime(0.0, 1.0)}) {
        const CountingAnalysis a = analyseCounts(s, o);
        const DecayEstimate& model = a.model.estimates.components.at(0);
        const DecayEstimate& plain = a.plain.estimates.components.at(0);
        EXPECT_TRUE(near(model.slope, plain.slope, 1e-12));
        EXPECT_TRUE(near(*model.halfLifeError, *plain.halfLifeError, 1e-9));
        EXPECT_TRUE(near(a.model.minusTwoLogLikelihood, a.plain.minusTwoLogLikelihood, 1e-12));
    }
    // A zero dead time is the plain decay itself: nothing to compare. A fixed
    // background of 0 is a model of its own (S's part of sigma(T)), the same law.
    EXPECT_FALSE(analyseCounts(s, withDeadTime(0.0, 1.0)).comparison.has_value());
    // A fixed background adds no free parameter, so the test has 0 degrees of freedom. A chi^2
    // probability is not defined for that, and the p-value has to be empty.
    const std::optional<LikelihoodRatioTest> test =
        analyseCounts(s, withBackground(0.0)).comparison;
    ASSERT_TRUE(test.has_value());
    EXPECT_NEAR(test->delta, 0.0, 1e-8);
    EXPECT_EQ(test->degreesOfFreedom, 0U);
    EXPECT_FALSE(test->pValue.has_value());
}

struct RatioCase {
    const char* name;
    CountingOptions options;
    // The free parameters the model has beyond the two of the plain decay.
    std::size_t degrees;
};

void PrintTo(const RatioCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<RatioCase> ratioCases()
{
    CountingOptions fitted;
    fitted.fitBackground = true;
    CountingOptions twoFitted = twoComponents();
    twoFitted.fitBackground = true;
    CountingOptions twoFixed = twoComponents();
    twoFixed.background = 20.0;
    // A second component adds an amplitude and a half-life, a fitted background adds one more, and
    // fixed values add none: two components with a fitted background give 2 + 1 = 3, a dead time
    // gives 0.
    return {
        {"fixed_background", withBackground(20.0), 0},
        {"fitted_background", fitted, 1},
        {"two_components", twoComponents(), 2},
        {"two_components_fixed_background", twoFixed, 2},
        {"two_components_fitted_background", twoFitted, 3},
        {"dead_time", withDeadTime(1e-6, 1.0), 0},
    };
}

class LikelihoodRatio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(LikelihoodRatio, AgainstThePlainDecay)
{
    const RatioCase& c = GetParam();
    // All cases use the same counts, made from two components over a background of 20. They differ
    // only in the model, and no fallback may change it or the expected degrees would be wrong.
    const CountingAnalysis a =
        analyseCounts(exactCounts(181, 5, {2000, 200}, {24.6, 142}, 20), c.options);
    ASSERT_EQ(a.backgroundFallback, BackgroundFallback::none);
    ASSERT_EQ(a.twoComponentFallback, TwoComponentFallback::none);
    ASSERT_TRUE(a.comparison.has_value());
    EXPECT_EQ(a.comparison->degreesOfFreedom, c.degrees);
    // Positive when the richer model fits better. It must be this very subtraction, since equality
    // is exact.
    EXPECT_EQ(a.comparison->delta, a.plain.minusTwoLogLikelihood - a.model.minusTwoLogLikelihood);
    // 181 samples less the two parameters of the plain decay and the added ones: three added leave
    // 176.
    EXPECT_EQ(a.model.degreesOfFreedom, 181 - 2 - c.degrees);
    EXPECT_EQ(a.comparison->pValue.has_value(), c.degrees > 0);
    if (c.degrees > 0) {
        // A nested richer model never fits worse; here far better.
        EXPECT_GT(a.comparison->delta, 100.0);
        EXPECT_LT(*a.comparison->pValue, 1e-10);
    }
    // The model the counts were made from fits them.
    if (c.options.components == ComponentCount::two) {
        EXPECT_FALSE(a.model.poorFit);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LikelihoodRatio, ::testing::ValuesIn(ratioCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
