/*
 * Turns a scenario's true decay into the text of a sample file and the options to analyse it with.
 * labFile seeds one generator from the scenario and the index, draws the background count first
 * where one is counted, then goes through the samples in time order, each drawn by poissonDraw and
 * written by countText. All randomness comes from that generator, so the same scenario and index
 * repeat the same file, and a draw added, dropped or moved changes what follows it.
 */
#include "tests/fit/analysis/lab_files.h"

#include <algorithm>
#include <boost/math/special_functions/gamma.hpp>
#include <cmath>
#include <numbers>

namespace decayfit::testing {

std::uint64_t SplitMix64::next()
{
    // Unsigned arithmetic wraps modulo 2^64, which the generator relies on here and in the
    // products below.
    state_ += 0x9E3779B97F4A7C15U;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9U;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBU;
    return z ^ (z >> 31U);
}

double SplitMix64::uniform()
{
    // 53 bits fit a double exactly, so nothing is rounded and the largest result is 1 - 2^-53,
    // never 1.
    return static_cast<double>(next() >> 11U) * 0x1p-53;
}

std::int64_t poissonDraw(double mean, SplitMix64& random)
{
    // Drawn before the mean is looked at, so a mean of 0 uses up one number like any other.
    const double u = random.uniform();
    if (!(mean > 0.0))
        return 0;
    // P(X = mode) and P(X <= mode); from there one term at a time, so that
    // a mean of thousands takes tens of steps, not thousands.
    const double mode = std::floor(mean);
    // Taken through logarithms, as mean^mode and mode! would overflow for means of hundreds.
    double p = std::exp(mode * std::log(mean) - mean - std::lgamma(mode + 1.0));
    double cdf = boost::math::gamma_q(mode + 1.0, mean);
    auto k = static_cast<std::int64_t>(mode);
    // The result is the smallest k with u < P(X <= k). For mean 2.5 and u = 0.1 the search starts
    // at k = 2 with cdf 0.544; P(X <= 1) = 0.287 is still above u, P(X <= 0) = 0.082 is not, so k
    // = 1.
    if (u < cdf) {
        while (k > 0) {
            const double below = cdf - p;
            if (!(u < below))
                break;
            cdf = below;
            // P(k - 1) = P(k) * k / mean needs the old k, so k goes down only afterwards.
            p = p * static_cast<double>(k) / mean;
            --k;
        }
        return k;
    }
    while (u >= cdf) {
        ++k;
        p = p * mean / static_cast<double>(k);
        // Once p underflows to 0 the sum can't grow, and a u at or above it would keep the loop
        // going for ever.
        if (!(p > 0.0))
            break;
        cdf += p;
    }
    return k;
}

const std::vector<LabScenario>& labScenarios()
{
    // Built once, at the first call, so the returned reference stays valid.
    static const std::vector<LabScenario> scenarios = [] {
        CountingOptions two;
        two.components = ComponentCount::two;
        // A Geiger counter of 200 us counting over 10 s.
        CountingOptions geiger;
        // deadTime / interval = 2e-5 must agree with the ratio in the geiger_dead_time row, which
        // generates the losses that these options correct.
        geiger.deadTime = 2e-4;
        geiger.interval = 10.0;
        const auto none = GivenBackground::none;
        return std::vector<LabScenario>{
            // Activated silver over a background of 15 per 10 s, half the
            // counts at the end.
            {"silver_small_background",
             1,
             61,
             10,
             {{2000, 24.6}, {300, 142}},
             15,
             0,
             0,
             1,
             GivenBackground::fitted,
             0,
             two,
             false},
            // Losses of 20 % of the first count, 5 % of the last.
            {"geiger_dead_time", 2, 24, 10, {{12500, 100}}, 0, 2e-5, 0, 1, none, 0, geiger, false},
            {"background_counted_once",
             3,
             41,
             10,
             {{1000, 40}},
             30,
             0,
             0,
             1,
             GivenBackground::countedOnce,
             1,
             {},
             false},
            {"background_counted_long",
             4,
             41,
             10,
             {{1000, 40}},
             30,
             0,
             0,
             1,
             GivenBackground::countedLong,
             10,
             {},
             false},
            {"plain_counts", 5, 16, 120, {{1500, 780}}, 0, 0, 0, 1, none, 0, {}, false},
            // Down to a few counts and zeros.
            {"low_counts_with_zeros", 6, 31, 10, {{60, 30}}, 0, 0, 0, 1, none, 0, {}, false},
            // Each mean off by up to 5 % (the source's place, the counter's
            // drift): a scatter larger than Poisson's.
            {"overdispersed_counts", 7, 31, 10, {{3000, 50}}, 0, 0, 0.05, 1, none, 0, {}, false},
            // Counts over 10 s given as the rate per second.
            {"rates_with_decimals", 8, 21, 15, {{2000, 60}}, 0, 0, 0, 10, none, 0, {}, false},
            {"background_not_given", 9, 41, 10, {{1000, 40}}, 30, 0, 0, 1, none, 0, {}, true},
        };
    }();
    return scenarios;
}

namespace {

// N / divisor with its decimals, written from the whole numbers alone.
std::string countText(std::int64_t count, int divisor)
{
    if (divisor == 1)
        return std::to_string(count);
    std::string text = std::to_string(count / divisor) + ".";
    const std::string rest = std::to_string(count % divisor);
    // The digits of divisor - 1 give the number of decimals, so the divisor must be a power of
    // ten: 1205 / 100 has the rest "5", padded to two digits, "12.05".
    const std::string digits = std::to_string(divisor - 1);
    return text + std::string(digits.size() - rest.size(), '0') + rest;
}

}  // namespace

LabFile labFile(const LabScenario& scenario, int index)
{
    // The seed fills the upper half and the index the lower, so no two files share a starting
    // state.
    SplitMix64 random((scenario.seed << 32U) + static_cast<std::uint64_t>(index));
    LabFile file;
    file.options.counting = scenario.options;
    if (scenario.given == GivenBackground::fitted)
        file.options.counting.fitBackground = true;
    if (scenario.given == GivenBackground::countedOnce)
        file.options.counting.background =
            static_cast<double>(poissonDraw(scenario.background, random));
    if (scenario.given == GivenBackground::countedLong) {
        const double k = scenario.backgroundIntervals;
        const auto counted = static_cast<double>(poissonDraw(scenario.background * k, random));
        file.options.counting.background = counted / k;
        // Rounded to two decimals: 300 counts over 10 intervals give 30 with an error of 1.732,
        // passed on as 1.73.
        file.options.counting.backgroundError =
            std::floor(std::sqrt(counted) / k * 100.0 + 0.5) / 100.0;
    }
    file.text = std::to_string(scenario.samples) + "\n";
    for (int i = 0; i < scenario.samples; ++i) {
        const double x = scenario.step * i;
        double mu = scenario.background;
        for (const TrueComponent& c : scenario.components)
            mu += c.amplitude * std::exp(-std::numbers::ln2 * x / c.halfLife);
        // The background is already in mu, so dead time takes its share of it too: 12500 becomes
        // 12500 / 1.25 = 10000.
        double m = mu / (1.0 + scenario.deadTimeRatio * mu);
        // Without jitter no number is drawn here, so each sample then takes exactly one.
        if (scenario.jitter > 0.0)
            m *= 1.0 + scenario.jitter * (2.0 * random.uniform() - 1.0);
        file.text += std::to_string(static_cast<std::int64_t>(x)) + ","
            + countText(poissonDraw(m, random), scenario.rateDivisor) + "\n";
    }
    return file;
}

std::vector<double> trueHalfLives(const LabScenario& scenario)
{
    std::vector<double> out;
    for (const TrueComponent& c : scenario.components)
        out.push_back(c.halfLife);
    // Ascending like the quote's half-lives, which are compared with these by index.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace decayfit::testing
