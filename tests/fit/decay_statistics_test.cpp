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

#include "fit/decay_statistics.h"
#include "fit/line_statistics.h"
#include "tests/fit/statistics_reference.h"

using namespace decayfit;

namespace {

using FigureMap = std::map<std::string, std::optional<double>>;

// The figures under the names the reference file gives them.
void addEstimate(FigureMap& f, const std::string& prefix, const DecayEstimate& e)
{
    f[prefix + "slope"] = e.slope;
    f[prefix + "intercept"] = e.intercept;
    f[prefix + "slope_error"] = e.slopeError;
    f[prefix + "intercept_error"] = e.interceptError;
    f[prefix + "initial_intensity"] = e.initialIntensity;
    f[prefix + "initial_intensity_error"] = e.initialIntensityError;
    f[prefix + "half_life"] = e.halfLife;
    f[prefix + "half_life_error"] = e.halfLifeError;
}

FigureMap figuresOf(const DecayStatistics& s)
{
    FigureMap f;
    addEstimate(f, "line.", s.line);
    f["line.r_squared"] = s.line.rSquared;
    f["line.interval_low"] = std::nullopt;
    f["line.interval_high"] = std::nullopt;
    f["line.interval_through_infinity"] = std::nullopt;
    if (s.line.halfLife95) {
        f["line.interval_low"] = s.line.halfLife95->low;
        f["line.interval_high"] = s.line.halfLife95->high;
        f["line.interval_through_infinity"] = s.line.halfLife95->throughInfinity ? 1.0 : 0.0;
    }
    // Without a fit every Poisson figure is undefined.
    addEstimate(f, "poisson.", s.poisson.value_or(PoissonFit{}));
    f["poisson.chi2_per_dof"] = std::nullopt;
    if (s.poisson) {
        f["poisson.chi2_per_dof"] = s.poisson->pearsonChi2PerDegree;
    } else {
        for (auto& [key, value] : f)
            if (key.starts_with("poisson."))
                value = std::nullopt;
    }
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
    return key == "line.residual_sd";
}

// The scale of a figure whose exact value can be 0, as the reference script
// takes it: the estimate that an error belongs to, the largest |ln y| for the
// spread of ln y about the line, 1 for chi^2 per degree of freedom (its size
// for counts that scatter as counts do); 0 for any other figure.
double zeroScale(const std::string& key, const reference::DecayCase& c)
{
    static const std::map<std::string, std::string> errorOf{
        {"slope_error", "slope"},
        {"intercept_error", "intercept"},
        {"initial_intensity_error", "initial_intensity"},
        {"half_life_error", "half_life"}};
    const std::size_t dot = key.find('.');
    const std::string fit = key.substr(0, dot + 1);
    const std::string figure = key.substr(dot + 1);
    if (const auto error = errorOf.find(figure); error != errorOf.end()) {
        const auto estimate = c.figures.numbers.find(fit + error->second);
        if (estimate == c.figures.numbers.end() || !estimate->second
            || !std::isfinite(*estimate->second))
            return 0.0;
        return std::fabs(*estimate->second);
    }
    if (figure == "residual_sd") {
        double largest = 0.0;
        for (const float y : c.intensities)
            largest = std::max(largest, std::fabs(std::log(static_cast<double>(y))));
        return largest;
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
    const DecayStatistics s = decayStatistics(c.times, c.intensities);
    EXPECT_EQ(s.sampleCount, c.times.size());
    ASSERT_TRUE(c.figures.words.contains("poisson.outcome"));
    EXPECT_EQ(outcomeName(s.poissonOutcome), c.figures.words.at("poisson.outcome"));
    EXPECT_EQ(s.poisson.has_value(), s.poissonOutcome == PoissonOutcome::converged);
    expectFigures(figuresOf(s), c);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecayReference, ::testing::ValuesIn(reference::load().decay),
                         [](const auto& info) { return info.param.name; });

class QuantileReference : public ::testing::TestWithParam<reference::QuantileCase> {};

TEST_P(QuantileReference, AgreesToTheLastDigits)
{
    const reference::QuantileCase& c = GetParam();
    const double t = studentTQuantile(c.p, c.dof);
    EXPECT_TRUE(reference::agrees(t, c.value, 1e-13)) << text(t) << ", reference " << text(c.value);
}

INSTANTIATE_TEST_SUITE_P(Cases, QuantileReference, ::testing::ValuesIn(reference::load().quantiles),
                         [](const auto& info) { return info.param.name; });

// Student's t quantiles in closed form: nu = 1 is Cauchy's, nu = 2 and 4
// have algebraic ones.
double closedFormQuantile(double dof, double p)
{
    const double pi = std::acos(-1.0);
    if (dof == 1)
        return std::tan(pi * (p - 0.5));
    if (dof == 2)
        return (2.0 * p - 1.0) / std::sqrt(2.0 * p * (1.0 - p));
    const double alpha = 4.0 * p * (1.0 - p);
    const double q = std::cos(std::acos(std::sqrt(alpha)) / 3.0) / std::sqrt(alpha);
    return std::copysign(2.0 * std::sqrt(q - 1.0), p - 0.5);
}

struct ClosedQuantileCase {
    const char* name;
    double dof;
    double p;
};

void PrintTo(const ClosedQuantileCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuantileClosedForm : public ::testing::TestWithParam<ClosedQuantileCase> {};

// The closed forms lose a few hundred units in the last place where the
// tangent runs steep (p = 0.999, t = 318); 1e-12 leaves room for that.
TEST_P(QuantileClosedForm, Agrees)
{
    const ClosedQuantileCase& c = GetParam();
    const double expected = closedFormQuantile(c.dof, c.p);
    EXPECT_NEAR(studentTQuantile(c.p, c.dof), expected, 1e-12 * std::fabs(expected) + 1e-15);
    // The other tail, which the closed forms take from the same rounded p.
    const double other = closedFormQuantile(c.dof, 1.0 - c.p);
    EXPECT_NEAR(studentTQuantile(1.0 - c.p, c.dof), other, 1e-12 * std::fabs(other) + 1e-15);
}

INSTANTIATE_TEST_SUITE_P(Exact, QuantileClosedForm,
                         ::testing::Values(ClosedQuantileCase{"nu1_median", 1, 0.5},
                                           ClosedQuantileCase{"nu1_p0975", 1, 0.975},
                                           ClosedQuantileCase{"nu1_quartile", 1, 0.75},
                                           ClosedQuantileCase{"nu1_p0999", 1, 0.999},
                                           ClosedQuantileCase{"nu1_p0001", 1, 0.001},
                                           ClosedQuantileCase{"nu2_p0975", 2, 0.975},
                                           ClosedQuantileCase{"nu2_p06", 2, 0.6},
                                           ClosedQuantileCase{"nu2_p1e6", 2, 1e-6},
                                           ClosedQuantileCase{"nu4_p0975", 4, 0.975},
                                           ClosedQuantileCase{"nu4_p09", 4, 0.9},
                                           ClosedQuantileCase{"nu4_p0999", 4, 0.999},
                                           ClosedQuantileCase{"nu1_near_median", 1, 0.5000001},
                                           ClosedQuantileCase{"nu2_near_median", 2, 0.5000001}),
                         [](const auto& info) { return std::string(info.param.name); });

struct QuantileDomainCase {
    const char* name;
    double p;
    double dof;
};

void PrintTo(const QuantileDomainCase& c, std::ostream* os)
{
    *os << c.name;
}

class QuantileDomain : public ::testing::TestWithParam<QuantileDomainCase> {};

TEST_P(QuantileDomain, Throws)
{
    const QuantileDomainCase& c = GetParam();
    EXPECT_THROW(studentTQuantile(c.p, c.dof), std::domain_error);
}

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Outside, QuantileDomain,
                         ::testing::Values(QuantileDomainCase{"p_0", 0.0, 5},
                                           QuantileDomainCase{"p_1", 1.0, 5},
                                           QuantileDomainCase{"p_negative", -0.5, 5},
                                           QuantileDomainCase{"p_nan", nan, 5},
                                           QuantileDomainCase{"dof_0", 0.975, 0},
                                           QuantileDomainCase{"dof_negative", 0.975, -3},
                                           QuantileDomainCase{"dof_nan", 0.975, nan},
                                           QuantileDomainCase{"dof_infinite", 0.975, inf}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BadInputCase {
    const char* name;
    std::vector<float> times;
    std::vector<float> intensities;
};

void PrintTo(const BadInputCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadInput : public ::testing::TestWithParam<BadInputCase> {};

TEST_P(BadInput, IsRefused)
{
    const BadInputCase& c = GetParam();
    EXPECT_THROW(decayStatistics(c.times, c.intensities), std::invalid_argument);
}

constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(BadInputCase{"no_samples", {}, {}}, BadInputCase{"one_sample", {0}, {100}},
                      BadInputCase{"lengths_differ", {0, 1, 2}, {100, 50}},
                      BadInputCase{"one_time", {3, 3, 3}, {100, 50, 25}},
                      BadInputCase{"zero_intensity", {0, 1, 2}, {100, 0, 25}},
                      BadInputCase{"negative_intensity", {0, 1, 2}, {100, -50, 25}},
                      BadInputCase{"nan_intensity", {0, 1, 2}, {100, fnan, 25}},
                      BadInputCase{"infinite_intensity", {0, 1, 2}, {finf, 50, 25}},
                      BadInputCase{"nan_time", {0, fnan, 2}, {100, 50, 25}},
                      BadInputCase{"infinite_time", {0, 1, finf}, {100, 50, 25}}),
    [](const auto& info) { return std::string(info.param.name); });

// One count far above the rest: the line on ln y starts the Poisson fit far
// from its optimum, and undamped Newton steps swing out of range.
const std::vector<float> outlierTimes{0, 1, 2, 3, 4, 5, 6, 7};
const std::vector<float> outlierCounts{1, 1, 2, 1, 1, 1, 1, 100000};

TEST(PoissonFit, ConvergesFromAFarStart)
{
    const DecayStatistics s = decayStatistics(outlierTimes, outlierCounts);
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
        const DecayStatistics a = decayStatistics(base, counts);
        const DecayStatistics b = decayStatistics(shifted, counts);
        FigureMap fa = figuresOf(a);
        FigureMap fb = figuresOf(b);
        for (const auto* key :
             {"line.intercept", "line.intercept_error", "line.initial_intensity",
              "line.initial_intensity_error", "poisson.intercept", "poisson.intercept_error",
              "poisson.initial_intensity", "poisson.initial_intensity_error"}) {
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
        EXPECT_TRUE(reference::agrees(b.line.intercept,
                                      a.line.intercept - a.line.slope * offsetDouble, 1e-9));
        ASSERT_TRUE(b.poisson);
        EXPECT_TRUE(reference::agrees(
            b.poisson->intercept, a.poisson->intercept - a.poisson->slope * offsetDouble, 1e-9));
    }
}

TEST(Counts, LargestSinglesAreFittedWithoutOverflow)
{
    // Every single above 2^24 is a whole number, and so a count.
    const std::vector<float> times{0, 1, 2, 3, 4};
    const std::vector<float> counts{3.2e38F, 1.6e38F, 8.0e37F, 4.0e37F, 2.0e37F};
    const DecayStatistics s = decayStatistics(times, counts);
    ASSERT_EQ(s.poissonOutcome, PoissonOutcome::converged);
    ASSERT_TRUE(s.line.halfLife && s.poisson->halfLife);
    // Counts on the law to single rounding: both fits give T = 0.693 / ln 2.
    const double t = 0.693 / std::log(2.0);
    EXPECT_NEAR(*s.line.halfLife, t, 1e-6 * t);
    EXPECT_NEAR(*s.poisson->halfLife, t, 1e-6 * t);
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
    std::vector<float> times(n);
    std::vector<float> counts(n);
    std::mt19937 rng(2024);
    for (int k = 0; k < n; ++k) {
        times[k] = static_cast<float>(k);
        std::poisson_distribution<int> counting(initial * std::exp(-0.693 * k / halfLife));
        counts[k] = static_cast<float>(counting(rng));
    }
    const DecayStatistics s = decayStatistics(times, counts);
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
    ASSERT_TRUE(s.line.halfLife && s.line.halfLifeError);
    EXPECT_NEAR(*s.line.halfLife, halfLife, 5.0 * *s.line.halfLifeError);
    EXPECT_GT(*s.line.halfLifeError, *p.halfLifeError);
    ASSERT_TRUE(s.line.halfLife95);
    EXPECT_FALSE(s.line.halfLife95->throughInfinity);
    EXPECT_LT(s.line.halfLife95->low, *s.line.halfLife);
    EXPECT_GT(s.line.halfLife95->high, *s.line.halfLife);
}

}  // namespace
