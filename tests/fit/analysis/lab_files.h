// Sample files of lab measurements with a known truth, for the tests of the
// number to quote: each scenario is what a student measures (activated silver,
// a Geiger counter with dead time, a background counted apart, ...) and the
// options the student gives for it. make_quote_reference.py makes the same
// files draw for draw, so that its scipy fits can be held against ours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fit/analysis/analysis_options.h"

namespace decayfit::testing {

// SplitMix64: a generator whose every step is integer arithmetic, so that a
// Python script gives the same numbers.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // In [0, 1), from the upper 53 bits.
    double uniform();

private:
    std::uint64_t state_;
};

// A Poisson draw of `mean` by inversion, searched from the mode.
std::int64_t poissonDraw(double mean, SplitMix64& random);

struct TrueComponent {
    double amplitude;  // counts per interval at time 0
    double halfLife;   // seconds
};

// How the student gives the background to the program.
enum class GivenBackground {
    none,         // not at all (whether or not there is one)
    fitted,       // --fit-background
    countedOnce,  // counted over one interval: --background N
    countedLong,  // counted over `backgroundIntervals` intervals: --background N/k
                  // --background-error sqrt(N)/k, rounded to two decimals
};

struct LabScenario {
    const char* name;
    std::uint64_t seed;
    int samples;
    double step;  // seconds between samples, a whole number
    std::vector<TrueComponent> components;
    double background;      // true counts per interval
    double deadTimeRatio;   // tau / dt of the counter
    double jitter;          // each mean times a uniform factor in 1 -/+ jitter
    int rateDivisor;        // 1: counts; 10: the rate per second of 10 s, one decimal
    GivenBackground given;  // how the background is given
    int backgroundIntervals;
    CountingOptions options;  // the rest of the options (model two, dead time)
    // The model is known not to describe the counts (a background not given).
    bool misspecified;
};

const std::vector<LabScenario>& labScenarios();

struct LabFile {
    std::string text;  // as a sample file
    AnalysisOptions options;
};

// File `index` of a scenario; every file has a generator of its own.
LabFile labFile(const LabScenario& scenario, int index);

// The true half-lives, ascending.
std::vector<double> trueHalfLives(const LabScenario& scenario);

}  // namespace decayfit::testing
