// What the graph of one sample file shows. Plain C++: the command line fills it
// without Qt and hands it to the plot module.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace decayfit {

// One sample file's graph: the samples as marks on a logarithmic intensity axis
// against a linear time axis, the fitted laws as lines (straight on that axis).
struct DecayPlot {
    // y = i0 * exp(-0.693 * x / halfLife), with the program's 0.693 for ln 2.
    struct Law {
        double i0 = 0.0;
        double halfLife = 0.0;
        std::optional<double> halfLifeError;  // sigma of the half-life, where known
    };

    std::string title;               // names the sample file, e.g. "input_ba.txt" (UTF-8)
    std::vector<float> times;        // the samples as read,
    std::vector<float> intensities;  // as many as times; values of 0 or less are not drawn
    Law leastSquares;                // the program's fit, least squares on ln y
    std::optional<Law> poisson;      // the Poisson maximum-likelihood fit, where it exists
};

}  // namespace decayfit
