// What the graph of one sample file shows. Plain C++: the graph's view of a
// result fills it without Qt, and the plot module draws it.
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
    // y = i0 * exp(-decayRate * x) and its entry in the legend: the fit's
    // name, i0 and the half-life with their errors as the text gives them,
    // the quote's where it is the law quoted.
    struct Law {
        double i0 = 0.0;
        double decayRate = 0.0;  // lambda, negative for growth
        std::string legend;      // UTF-8
    };

    // A model of counting data beyond the plain decay (a background, the
    // counter's dead time, two components), drawn beside the laws: each
    // component, the background level and the sum as the counter shows it;
    // the residual panel then shows the samples' residuals from the sum.
    struct CountingModel {
        std::vector<Law> components;       // A_k e^(-lambda_k x), the shorter-lived first
        std::optional<double> background;  // B, where the model has one
        std::string backgroundLegend;      // UTF-8
        std::vector<double> sumTimes;      // the sum sampled at these times,
        std::vector<double> sum;           // the counter's mean m(x) there
        std::vector<double> residuals;     // (y - m) / sqrt(m) of each sample; NaN: none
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
