// The range and the labelled ticks of a graph's logarithmic intensity axis:
// ends and ticks at round numbers (whole decades, 1-2-5 steps, or even steps
// where the samples span less than a decade), labelled in plain numbers.
#pragma once

#include <string>
#include <vector>

namespace decayfit {

struct AxisTick {
    double value;
    std::string label;  // "0.5", "1000", "10 000" (a blank between groups); UTF-8
};

struct IntensityScale {
    double low;  // the axis' ends, both ticks
    double high;
    std::vector<AxisTick> ticks;  // from low to high, at least five
};

// The axis for values from `low` to `high` (0 < low <= high, both finite):
// of the candidate tick sets whose ticks lie at least a tenth of the axis
// apart, the one that leaves the least empty space, with at least three ticks
// strictly inside. The values reach at least `pad` of the axis' logarithmic
// length away from either end, so that a mark of some pixels' radius is not cut.
IntensityScale intensityScale(double low, double high, double pad);

// digits * 10^exponent in plain decimal notation, thousands grouped by a blank
// space from five digits on: "1200", "10 000", "0.002"; beyond 10^15 or below
// 10^-9, "2·10¹⁸".
std::string plainNumber(long long digits, int exponent);

}  // namespace decayfit
