// What the graph of one sample file shows. Plain C++: the command line fills it
// without Qt and hands it to the plot module.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace decayfit {

// One sample file's graph: the samples as marks on a logarithmic intensity axis
// against a linear time axis, the fitted laws as lines (straight on that axis),
// and below them the samples' residuals from the law.
// The longest title and time unit a graph shows, in characters: Qt's layout
// of a text line takes memory that grows with the square of its length, and a
// graph has room for no more. The command line refuses a longer --title or
// --time-unit; a longer title made from a file's name is shown cut with "…".
inline constexpr std::size_t plotTitleLimit = 200;
inline constexpr std::size_t plotTimeUnitLimit = 40;

struct DecayPlot {
    // y = i0 * exp(-decayRate * x); the legend shows i0 and the half-life.
    struct Law {
        double i0 = 0.0;
        double decayRate = 0.0;               // lambda, negative for growth
        double halfLife = 0.0;                // ln 2 / lambda, as the statistics give it
        std::optional<double> halfLifeError;  // sigma of the half-life, where known
        std::optional<double> i0Error;        // sigma of I0, where known
    };

    // A model of counting data beyond the plain decay (a background, the
    // counter's dead time, two components), drawn beside the laws: each
    // component, the background level and the sum as the counter shows it;
    // the residual panel then shows the samples' residuals from the sum.
    struct CountingModel {
        std::vector<Law> components;       // A_k e^(-lambda_k x), the shorter-lived first
        std::optional<double> background;  // B, where the model has one
        std::optional<double> backgroundError;
        std::vector<double> sumTimes;   // the sum sampled at these times,
        std::vector<double> sum;        // the counter's mean m(x) there
        std::vector<double> residuals;  // (y - m) / sqrt(m) of each sample; NaN: none
    };

    std::string title;               // the user's title, or the sample file's name (UTF-8)
    std::string timeUnit;            // the times' unit, e.g. "мин", or empty (UTF-8)
    std::vector<float> times;        // the samples as read,
    std::vector<float> intensities;  // as many as times; values of 0 or less are not drawn
    Law leastSquares;                // the program's fit, least squares on ln y
    std::optional<Law> poisson;      // the Poisson maximum-likelihood fit, where it exists
    bool counts = false;             // the intensities are counts: bars of ± sqrt(N)
    std::optional<CountingModel> model;
};

}  // namespace decayfit
