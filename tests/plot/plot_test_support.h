// What the plot tests share: sample plots made by the program's law, and files
// read whole.
#pragma once

#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "fit/output/decay_plot.h"

namespace plottest {

// n samples at times 0, step, 2 step, ... of i0 * exp(-0.693 x / halfLife),
// each times 1 + noise * u with u uniform in [-1, 1] (a fixed sequence), with
// that law as the least-squares fit and, when asked, a Poisson fit beside it.
inline decayfit::DecayPlot decayingPlot(const std::string& title, int n, double noise = 0.05,
                                        bool withPoisson = true, double i0 = 3200.0,
                                        double halfLife = 83.0, double step = 25.0)
{
    decayfit::DecayPlot plot;
    plot.title = title;
    std::mt19937 random(20240601U);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int k = 0; k < n; ++k) {
        const double time = k * step;
        plot.times.push_back(static_cast<float>(time));
        plot.intensities.push_back(static_cast<float>(i0 * std::exp(-0.693 * time / halfLife)
                                                      * (1.0 + noise * u(random))));
    }
    plot.leastSquares = {i0, std::log(2.0) / halfLife,
                         "МНК по ln y: I0 = 3200 ± 12, T = 83.000 ± 0.051"};
    if (withPoisson)
        plot.poisson =
            decayfit::DecayPlot::Law{i0 * 0.997, std::log(2.0) / (halfLife * 1.006),
                                     "Пуассон (МП): I0 = 3190.4 ± 4.1, T = 83.50 ± 0.12"};
    return plot;
}

inline std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace plottest
