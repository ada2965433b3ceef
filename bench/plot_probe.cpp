// Not a test: one plot of 32767 samples written to PNG through the plot module,
// the way the command line does it, for timing whole processes against gnuplot
// (see plot_vs_gnuplot.sh and README.md).
//
//   plot_probe --write-data FILE       writes the samples, "time intensity" a line
//   plot_probe MODULE DATA OUT         reads DATA, fits it, draws it to OUT via MODULE
#include <dlfcn.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>

#include "plot/decay_plot.h"

namespace {

constexpr int sampleCount = 32767;

// Times 0, 0.025, ... 819.125; intensities falling from 3200 with a half-life of
// 83, with up to 5% noise. The same bytes every time.
int writeData(const char* path)
{
    std::mt19937 noise(20240601U);
    std::ostringstream text;
    for (int k = 0; k < sampleCount; ++k) {
        const double time = k * 0.025;
        const double u = static_cast<double>(noise()) / 4294967296.0 * 2.0 - 1.0;
        const double intensity = 3200.0 * std::exp(-0.693 * time / 83.0) * (1.0 + 0.05 * u);
        char line[64];
        std::snprintf(line, sizeof line, "%.3f %.2f\n", time, intensity);
        text << line;
    }
    std::ofstream file(path, std::ios::binary);
    file << text.str();
    file.close();
    if (!file) {
        std::cerr << "cannot write " << path << '\n';
        return 1;
    }
    return 0;
}

// Least squares on ln y, in double, with the slope's standard error.
decayfit::DecayPlot::Law fit(const decayfit::DecayPlot& plot)
{
    const std::size_t n = plot.times.size();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double x = plot.times[k];
        const double y = std::log(plot.intensities[k]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double dx = sxx - sx * sx / n;
    const double slope = (sxy - sx * sy / n) / dx;
    const double intercept = (sy - slope * sx) / n;
    double residuals = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double r = std::log(plot.intensities[k]) - intercept - slope * plot.times[k];
        residuals += r * r;
    }
    const double slopeError = std::sqrt(residuals / (n - 2) / dx);
    return {std::exp(intercept), -0.693 / slope, 0.693 * slopeError / (slope * slope)};
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write-data") == 0)
        return writeData(argv[2]);
    if (argc != 4) {
        std::cerr << "usage: plot_probe --write-data FILE | plot_probe MODULE DATA OUT\n";
        return 2;
    }

    decayfit::DecayPlot plot;
    plot.title = "data.txt";
    std::ifstream data(argv[2], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(data)),
                           std::istreambuf_iterator<char>());
    if (!data) {
        std::cerr << "cannot read " << argv[2] << '\n';
        return 1;
    }
    // Pairs of numbers separated by blanks and line ends, read as gnuplot reads them.
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    const auto number = [&](double& value) {
        while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
            ++at;
        const auto result = std::from_chars(at, end, value);
        at = result.ptr;
        return result.ec == std::errc();
    };
    double time = 0, intensity = 0;
    while (number(time) && number(intensity)) {
        plot.times.push_back(static_cast<float>(time));
        plot.intensities.push_back(static_cast<float>(intensity));
    }
    plot.leastSquares = fit(plot);

    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::cerr << dlerror() << '\n';
        return 1;
    }
    const auto writePlots =
        reinterpret_cast<decayfit::WritePlotsFunction>(dlsym(module, decayfit::writePlotsSymbol));
    if (writePlots == nullptr) {
        std::cerr << dlerror() << '\n';
        return 1;
    }
    char message[1024];
    if (writePlots(&plot, 1, argv[3], message, sizeof message) != 0) {
        std::cerr << message << '\n';
        return 1;
    }
    return 0;
}
