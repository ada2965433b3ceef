#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "fit/numerics/decay_statistics.h"
#include "fit/numerics/distributions.h"
#include "fit/output/figure_names.h"
#include "tests/fit/numerics/statistics_reference.h"

using namespace decayfit;

namespace {

using FigureMap = std::map<std::string, std::optional<double>>;

// Samples as the statistics take them, each intensity a count when it is a
// whole number (as its text would be).
ExactSamples samplesOf(const std::vector<double>& times, const std::vector<double>& intensities)
{
    ExactSamples s{times, intensities, true};
    for (const double y : intensities)
        s.wholeIntensities &= y == std::trunc(y);
    return s;
}

// The figures under the names the reference file gives them.
void addEstimate(FigureMap& f, const std::string& prefix, const DecayEstimate& e)
{
    f[prefix + "slope"] = e.slope;
    f[prefix + "intercept"] = e.intercept;
    f[prefix + "slope_error"] = e.slopeError;
    f[prefix + "intercept_error"] = e.interceptError;
    f[prefix + "decay_rate"] = e.decayRate;
    f[prefix + "decay_rate_error"] = e.decayRateError;
    f[prefix + "initial_intensity"] = e.initialIntensity;
    f[prefix + "initial_intensity_error"] = e.initialIntensityError;
    f[prefix + "half_life"] = e.halfLife;
    f[prefix + "half_life_error"] = e.halfLifeError;
}

std::optional<double> definedOnly(double value)
{
    if (std::isnan(value))
        return std::nullopt;
    return value;
}

FigureMap figuresOf(const DecayStatistics& s)
{
    FigureMap f;
    addEstimate(f, "line.", *s.line);
    f["line.r_squared"] = s.line->rSquared;
    f["line.interval_low"] = definedOnly(s.line->halfLife95.low);
    f["line.interval_high"] = definedOnly(s.line->halfLife95.high);
    // Without a fit every Poisson figure is undefined.
    const PoissonFit p = s.poisson.value_or(PoissonFit{});
    addEstimate(f, "poisson.", p);
    f["poisson.chi2"] = p.pearsonChi2;
    f["poisson.dof"] = static_cast<double>(p.degreesOfFreedom);
    f["poisson.chi2_per_dof"] = p.pearsonChi2PerDegree;
    f["poisson.p_value"] = p.pValue;
    f["poisson.poor_fit"] = p.poorFit ? 1.0 : 0.0;
    const DecayEstimate scaled = p.scaled.value_or(DecayEstimate{});
    f["poisson.scaled_slope_error"] = scaled.slopeError;
    f["poisson.scaled_intercept_error"] = scaled.interceptError;
    f["poisson.scaled_decay_rate_error"] = scaled.decayRateError;
    f["poisson.scaled_initial_intensity_error"] = scaled.initialIntensityError;
    f["poisson.scaled_half_life_error"] = scaled.halfLifeError;
    if (!s.poisson)
        for (auto& [key, value] : f)
            if (key.starts_with("poisson."))
                value = std::nullopt;
    return f;
}

std::string outcomeName(PoissonOutcome outcome)
{
    switch (outcome) {
    case PoissonOutcome::notCounts:
        return "not_counts";
    case PoissonOutcome::converged:
        return "converged";
    case PoissonOutcome::notConverged:
        return "not_converged";
    }
    return "?";
}

std::string text(const std::optional<double>& v)
{
    if (!v)
        return "undefined";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.17g", *v);
    return buffer;
}

// Figures of the reference that the statistics do not report.
bool notReported(const std::string& key)
{
    return key == "line.residual_sd" || key == "line.interval_kind";
}

// The scale of a figure whose exact value can be 0, as the reference script
// takes it: the estimate that an error (plain or scaled) belongs to, the
// largest |ln y| for the spread of ln y about the line, 1 for chi^2 per degree
// of freedom (its size for counts that scatter as counts do) and the degrees
// of freedom for chi^2; 0 for any other figure.
double zeroScale(const std::string& key, const reference::DecayCase& c)
{
    static const std::map<std::string, std::string> errorOf{
        {"slope_error", "slope"},
        {"intercept_error", "intercept"},
        {"decay_rate_error", "decay_rate"},
        {"initial_intensity_error", "initial_intensity"},
        {"half_life_error", "half_life"}};
    const std::size_t dot = key.find('.');
    const std::string fit = key.substr(0, dot + 1);
    std::string figure = key.substr(dot + 1);
    if (figure.starts_with("scaled_"))
        figure.erase(0, 7);
    if (const auto error = errorOf.find(figure); error != errorOf.end()) {
        const auto estimate = c.figures.numbers.find(fit + error->second);
        if (estimate == c.figures.numbers.end() || !estimate->second
            || !std::isfinite(*estimate->second))
            return 0.0;
        return std::fabs(*estimate->second);
    }
    if (figure == "residual_sd") {
        double largest = 0.0;
        for (const double y : c.intensities)
            largest = std::max(largest, std::fabs(std::log(y)));
        return largest;
    }
    if (figure == "chi2") {
        const auto dof = c.figures.numbers.find(fit + "dof");
        return dof != c.figures.numbers.end() && dof->second ? std::max(1.0, *dof->second) : 1.0;
    }
    return figure == "chi2_per_dof" ? 1.0 : 0.0;
}

// Every figure, defined or not, against the file: the same names, the same
// undefined ones, and the numbers to 1e-9 relative; one that is 0 up to
// rounding (data exactly on the law) to 1e-12 of its scale.
void expectFigures(const FigureMap& computed, const reference::DecayCase& c)
{
    const reference::Figures& expected = c.figures;
    for (const auto& [key, value] : expected.numbers) {
        if (notReported(key))
            continue;
        const auto found = computed.find(key);
        if (found == computed.end()) {
            ADD_FAILURE() << key << " is in the reference but not computed";
            continue;
        }
        const std::optional<double>& got = found->second;
        if (!value) {
            EXPECT_FALSE(got) << key << " should be undefined, is " << text(got);
        } else if (!got) {
            ADD_FAILURE() << key << " is undefined, should be " << text(value);
        } else {
            EXPECT_TRUE(reference::agrees(*got, *value, 1e-9, 1e-12 * zeroScale(key, c)))
                << key << ": " << text(got) << ", reference " << text(value);
        }
    }
    for (const auto& [key, value] : computed)
        if (!expected.numbers.contains(key))
            ADD_FAILURE() << key << " is computed but not in the reference";
}

class DecayReference : public ::testing::TestWithParam<reference::DecayCase> {};

TEST_P(DecayReference, EveryFigureAgrees)
{
    const reference::DecayCase& c = GetParam();
    const DecayStatistics s = decayStatistics(samplesOf(c.times, c.intensities));
    EXPECT_EQ(s.sampleCount, c.times.size());
    ASSERT_TRUE(c.figures.words.contains("poisson.outcome"));
    EXPECT_EQ(outcomeName(s.poissonOutcome), c.figures.words.at("poisson.outcome"));
    // "undefined" reads as an undefined number, the other kinds as words.
    const auto kind = c.figures.words.find("line.interval_kind");
    if (kind != c.figures.words.end())
        EXPECT_EQ(halfLifeIntervalName(s.line->halfLife95.kind), kind->second);
    else
        EXPECT_EQ(s.line->halfLife95.kind, HalfLifeInterval::Kind::undefined);
    EXPECT_EQ(c.figures.numbers.contains("line.interval_kind"), kind == c.figures.words.end());
    EXPECT_EQ(s.poisson.has_value(), s.poissonOutcome == PoissonOutcome::converged);
    expectFigures(figuresOf(s), c);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecayReference, ::testing::ValuesIn(reference::load().decay),
                         [](const auto& info) { return info.param.name; });

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct BadInputCase {
    const char* name;
    std::vector<double> times;
    std::vector<double> intensities;
};

void PrintTo(const BadInputCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, IsRefused)
{
    const BadInputCase& c = GetParam();
    EXPECT_THROW(decayStatistics(samplesOf(c.times, c.intensities)), std::invalid_argument);
}

constexpr double fnan = nan;
constexpr double finf = inf;

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(BadInputCase{"no_samples", {}, {}}, BadInputCase{"one_sample", {0}, {100}},
                      BadInputCase{"lengths_differ", {0, 1, 2}, {100, 50}},
                      BadInputCase{"one_time", {3, 3, 3}, {100, 50, 25}},
                      // A 0 among intensities that are no counts (a count of 0 is one).
                      BadInputCase{"zero_intensity", {0, 1, 2}, {100.5, 0, 25}},
                      BadInputCase{"negative_intensity", {0, 1, 2}, {100, -50, 25}},
                      BadInputCase{"nan_intensity", {0, 1, 2}, {100, fnan, 25}},
                      BadInputCase{"infinite_intensity", {0, 1, 2}, {finf, 50, 25}},
                      BadInputCase{"nan_time", {0, fnan, 2}, {100, 50, 25}},
                      BadInputCase{"infinite_time", {0, 1, finf}, {100, 50, 25}}),
    [](const auto& info) { return std::string(info.param.name); });

// One count far above the rest: the line on ln y starts the Poisson fit far
// from its optimum, and undamped Newton steps swing out of range.
const std::vector<double> outlierTimes{0, 1, 2, 3, 4, 5, 6, 7};
const std::vector<double> outlierCounts{1, 1, 2, 1, 1, 1, 1, 100000};

TEST(PoissonFit, ConvergesFromAFarStart)
{
    const DecayStatistics s = decayStatistics(samplesOf(outlierTimes, outlierCounts));
    ASSERT_EQ(s.poissonOutcome, PoissonOutcome::converged);
    // The optimum is where the score vanishes: sum of y - mu and of (y - mu) x.
    long double score0 = 0;
    long double score1 = 0;
    long double scale = 0;
    for (std::size_t i = 0; i < outlierTimes.size(); ++i) {
        const long double mu =
            std::exp(static_cast<long double>(s.poisson->intercept)
                     + static_cast<long double>(s.poisson->slope) * outlierTimes[i]);
        score0 += outlierCounts[i] - mu;
        score1 += (outlierCounts[i] - mu) * outlierTimes[i];
        scale += outlierCounts[i] * (1.0L + outlierTimes[i]);
    }
    EXPECT_LT(std::fabs(static_cast<double>(score0 / scale)), 1e-12);
    EXPECT_LT(std::fabs(static_cast<double>(score1 / scale)), 1e-12);
}

// Moving every time by the same amount moves only the intercept (and I0):
// slopes, errors, half-lives, the interval, R^2 and chi^2 stay. A sum that
// does not centre the times loses them at such offsets.
TEST(Offsets, ShiftedTimesGiveTheSameStatistics)
{
    std::vector<float> times;
    std::vector<float> counts;
    std::mt19937 rng(17);
    for (int k = 0; k < 40; ++k) {
        times.push_back(static_cast<float>(2 * k));
        std::poisson_distribution<int> counting(3000.0 * std::exp2(-2.0 * k / 25.0));
        counts.push_back(static_cast<float>(counting(rng)));
    }
    for (const float offset : {16777216.0F, 1.0e9F}) {  // 2^24, and 1e9 (singles 64 apart)
        std::vector<float> shifted;
        const float step = offset == 1.0e9F ? 64.0F : 1.0F;
        for (const float t : times)
            shifted.push_back(offset + t * step);
        std::vector<float> base;
        for (const float t : times)
            base.push_back(t * step);
        const std::vector<double> y(counts.begin(), counts.end());
        const DecayStatistics a = decayStatistics(samplesOf({base.begin(), base.end()}, y));
        const DecayStatistics b = decayStatistics(samplesOf({shifted.begin(), shifted.end()}, y));
        FigureMap fa = figuresOf(a);
        FigureMap fb = figuresOf(b);
        for (const auto* key :
             {"line.intercept", "line.intercept_error", "line.initial_intensity",
              "line.initial_intensity_error", "poisson.intercept", "poisson.intercept_error",
              "poisson.initial_intensity", "poisson.initial_intensity_error",
              "poisson.scaled_intercept_error", "poisson.scaled_initial_intensity_error"}) {
            fa.erase(key);
            fb.erase(key);
        }
        for (const auto& [key, value] : fa) {
            const std::optional<double>& other = fb.at(key);
            ASSERT_EQ(value.has_value(), other.has_value()) << key << " at offset " << offset;
            if (value) {
                EXPECT_TRUE(reference::agrees(*other, *value, 1e-9))
                    << key << " at offset " << offset << ": " << text(other) << " against "
                    << text(value);
            }
        }
        // The intercept follows the offset: a' = a - b * offset.
        const double offsetDouble = offset;
        EXPECT_TRUE(reference::agrees(b.line->intercept,
                                      a.line->intercept - a.line->slope * offsetDouble, 1e-9));
        ASSERT_TRUE(b.poisson);
        EXPECT_TRUE(reference::agrees(
            b.poisson->intercept, a.poisson->intercept - a.poisson->slope * offsetDouble, 1e-9));
    }
}

TEST(Counts, LargestSinglesAreFittedWithoutOverflow)
{
    // Counts as large as a single holds, halving at each step.
    const std::vector<double> times{0, 1, 2, 3, 4};
    const std::vector<double> counts{3.2e38, 1.6e38, 8.0e37, 4.0e37, 2.0e37};
    const DecayStatistics s = decayStatistics(samplesOf(times, counts));
    ASSERT_EQ(s.poissonOutcome, PoissonOutcome::converged);
    ASSERT_TRUE(s.line->halfLife && s.poisson->halfLife);
    // Exactly on the law: both fits give T = 1.
    EXPECT_NEAR(*s.line->halfLife, 1.0, 1e-9);
    EXPECT_NEAR(*s.poisson->halfLife, 1.0, 1e-9);
    ASSERT_TRUE(s.poisson->initialIntensity && s.poisson->pearsonChi2PerDegree);
    EXPECT_NEAR(*s.poisson->initialIntensity, 3.2e38, 1e-6 * 3.2e38);
    EXPECT_TRUE(std::isfinite(*s.poisson->pearsonChi2PerDegree));
}

// The largest sample file the program reads: Poisson counts from a known law.
TEST(LargestFile, PoissonFitRecoversTheLawWithinItsErrors)
{
    constexpr int n = 32767;
    constexpr double initial = 2000.0;
    constexpr double halfLife = 9000.0;
    std::vector<double> times(n);
    std::vector<double> counts(n);
    std::mt19937 rng(2024);
    for (int k = 0; k < n; ++k) {
        times[k] = k;
        std::poisson_distribution<int> counting(initial * std::exp2(-k / halfLife));
        counts[k] = counting(rng);
    }
    const DecayStatistics s = decayStatistics(samplesOf(times, counts));
    ASSERT_EQ(s.poissonOutcome, PoissonOutcome::converged);
    const PoissonFit& p = *s.poisson;
    ASSERT_TRUE(p.halfLife && p.halfLifeError && p.initialIntensity && p.initialIntensityError);
    // Five standard errors: a fault in the estimate or in its error shows;
    // chance alone fails once in 1.7 million.
    EXPECT_NEAR(*p.halfLife, halfLife, 5.0 * *p.halfLifeError);
    EXPECT_NEAR(*p.initialIntensity, initial, 5.0 * *p.initialIntensityError);
    // Pearson's chi^2 per degree of freedom of true Poisson scatter: 1 with a
    // standard deviation of sqrt(2 / dof).
    ASSERT_TRUE(p.pearsonChi2PerDegree);
    EXPECT_NEAR(*p.pearsonChi2PerDegree, 1.0, 5.0 * std::sqrt(2.0 / (n - 2)));
    // The line on ln y is a worse estimate for counts, but of the same law.
    ASSERT_TRUE(s.line->halfLife && s.line->halfLifeError);
    EXPECT_NEAR(*s.line->halfLife, halfLife, 5.0 * *s.line->halfLifeError);
    EXPECT_GT(*s.line->halfLifeError, *p.halfLifeError);
    EXPECT_EQ(s.line->halfLife95.kind, HalfLifeInterval::Kind::bounded);
    EXPECT_LT(s.line->halfLife95.low, *s.line->halfLife);
    EXPECT_GT(s.line->halfLife95.high, *s.line->halfLife);
    // True Poisson scatter: no warning, and scaled errors within a few per cent.
    EXPECT_FALSE(p.poorFit);
    ASSERT_TRUE(p.scaled && p.scaled->halfLifeError);
    EXPECT_NEAR(*p.scaled->halfLifeError / *p.halfLifeError, 1.0, 0.05);
}

}  // namespace

namespace {

struct GoodnessCase {
    const char* name;
    std::vector<double> times;
    std::vector<double> counts;
    bool poor;
};

void PrintTo(const GoodnessCase& c, std::ostream* os)
{
    *os << c.name;
}

// Counts of a decay from 6000 with a half-life of 20 over a constant
// background of 400, as a counter that also sees the room gives them.
GoodnessCase overBackground()
{
    GoodnessCase c{"over_background", {}, {}, true};
    for (int k = 0; k < 30; ++k) {
        c.times.push_back(3.0 * k);
        c.counts.push_back(std::round(6000.0 * std::exp2(-3.0 * k / 20.0)) + 400.0);
    }
    return c;
}

class Goodness : public ::testing::TestWithParam<GoodnessCase> {};

// Pearson's chi^2 at the fit, its upper tail with n - 2 degrees of freedom,
// the warning below p = 0.01, and the errors scaled by sqrt(chi^2 / nu).
TEST_P(Goodness, ChiSquaredTestOfTheFit)
{
    const GoodnessCase& c = GetParam();
    const DecayStatistics s = decayStatistics(samplesOf(c.times, c.counts));
    ASSERT_TRUE(s.poisson);
    const PoissonFit& p = *s.poisson;
    const std::size_t dof = c.times.size() - 2;
    EXPECT_EQ(p.degreesOfFreedom, dof);
    double chi2 = 0.0;
    for (std::size_t i = 0; i < c.times.size(); ++i) {
        const double mu = std::exp(p.intercept + p.slope * c.times[i]);
        chi2 += (c.counts[i] - mu) * (c.counts[i] - mu) / mu;
    }
    EXPECT_NEAR(p.pearsonChi2, chi2, 1e-9 * chi2);
    ASSERT_TRUE(p.pValue && p.pearsonChi2PerDegree && p.scaled);
    EXPECT_NEAR(*p.pearsonChi2PerDegree, chi2 / static_cast<double>(dof), 1e-9 * chi2);
    // The tail itself is held to its closed forms in distributions_test.
    EXPECT_DOUBLE_EQ(*p.pValue, chiSquaredUpperTail(p.pearsonChi2, static_cast<double>(dof)))
        << "chi2 " << p.pearsonChi2;
    EXPECT_EQ(p.poorFit, c.poor);
    EXPECT_EQ(p.poorFit, *p.pValue < 0.01);
    const double factor = std::sqrt(chi2 / static_cast<double>(dof));
    ASSERT_TRUE(p.halfLifeError && p.scaled->halfLifeError && p.initialIntensityError
                && p.scaled->initialIntensityError);
    EXPECT_NEAR(*p.scaled->halfLifeError, factor * *p.halfLifeError, 1e-9 * *p.halfLifeError);
    EXPECT_NEAR(*p.scaled->initialIntensityError, factor * *p.initialIntensityError,
                1e-9 * *p.initialIntensityError);
    EXPECT_EQ(p.scaled->halfLife, p.halfLife);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, Goodness,
    ::testing::Values(GoodnessCase{"two_degrees", {0, 1, 2, 3}, {1000, 700, 520, 330}, false},
                      GoodnessCase{
                          "three_degrees", {0, 1, 2, 3, 4}, {1000, 760, 540, 410, 280}, false},
                      GoodnessCase{"far_from_the_law", {0, 1, 2, 3}, {1000, 400, 700, 120}, true},
                      overBackground()),
    [](const auto& info) { return std::string(info.param.name); });

struct IntervalCase {
    const char* name;
    std::vector<double> times;
    std::vector<double> intensities;
    HalfLifeInterval::Kind kind;
};

void PrintTo(const IntervalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Interval : public ::testing::TestWithParam<IntervalCase> {};

// The 95 % interval of T is the image of the slope's t interval under
// T = ln 2 / -b: bounded where it holds one sign, two rays where it holds 0,
// and it holds the estimate of T.
TEST_P(Interval, IsTheImageOfTheSlopesInterval)
{
    const IntervalCase& c = GetParam();
    const DecayStatistics s = decayStatistics(samplesOf(c.times, c.intensities));
    const HalfLifeInterval& i = s.line->halfLife95;
    ASSERT_EQ(i.kind, c.kind);
    if (c.kind == HalfLifeInterval::Kind::undefined) {
        EXPECT_TRUE(std::isnan(i.low) && std::isnan(i.high));
        return;
    }
    ASSERT_TRUE(s.line->slopeError && s.line->halfLife);
    const double t = studentTQuantile(0.975, static_cast<double>(c.times.size() - 2));
    const double bLow = s.line->slope - t * *s.line->slopeError;
    const double bHigh = s.line->slope + t * *s.line->slopeError;
    const double ln2 = std::log(2.0);
    const double halfLife = *s.line->halfLife;
    if (c.kind == HalfLifeInterval::Kind::bounded) {
        EXPECT_NEAR(i.low, ln2 / -bLow, 1e-9 * std::fabs(i.low));
        EXPECT_NEAR(i.high, ln2 / -bHigh, 1e-9 * std::fabs(i.high));
        EXPECT_LE(i.low, halfLife);
        EXPECT_GE(i.high, halfLife);
    } else {
        // T <= low from the growing slopes, T >= high from the decaying ones.
        EXPECT_NEAR(i.low, ln2 / -bHigh, 1e-9 * std::fabs(i.low));
        EXPECT_NEAR(i.high, ln2 / -bLow, 1e-9 * std::fabs(i.high));
        EXPECT_LT(i.low, 0.0);
        EXPECT_GT(i.high, 0.0);
        EXPECT_TRUE(halfLife <= i.low || halfLife >= i.high) << halfLife;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Interval,
    ::testing::Values(
        IntervalCase{
            "decay", {0, 10, 20, 30}, {1000, 510, 240, 126}, HalfLifeInterval::Kind::bounded},
        IntervalCase{"growth", {0, 1, 2, 3}, {100, 131, 170, 222}, HalfLifeInterval::Kind::bounded},
        // T = -150 or so, the error larger than the slope.
        IntervalCase{"flat_growing",
                     {0, 1, 2, 3, 4},
                     {100, 96, 104, 99, 103},
                     HalfLifeInterval::Kind::twoRays},
        IntervalCase{"flat_decaying",
                     {0, 1, 2, 3, 4},
                     {100, 104, 97, 101, 99},
                     HalfLifeInterval::Kind::twoRays},
        IntervalCase{"two_samples", {0, 10}, {1000, 500}, HalfLifeInterval::Kind::undefined},
        IntervalCase{
            "one_intensity", {0, 1, 2}, {500, 500, 500}, HalfLifeInterval::Kind::undefined}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
