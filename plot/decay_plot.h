// What the graph of one sample file shows, and the entry point of the plot module,
// the only part of the program that loads Qt Widgets, Gui and Charts. Plain C++:
// the command line includes this header without Qt and loads the module with dlopen.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace decayfit {

// One sample file's graph: the samples as marks on a logarithmic intensity axis
// against a linear time axis, the fitted laws as lines (straight on that axis),
// and below them the samples' residuals from the law.
struct DecayPlot {
    // y = i0 * exp(-0.693 * x / halfLife), with the program's 0.693 for ln 2.
    struct Law {
        double i0 = 0.0;
        double halfLife = 0.0;
        std::optional<double> halfLifeError;  // sigma of the half-life, where known
        std::optional<double> i0Error;        // sigma of I0, where known
    };

    std::string title;               // the user's title, or the sample file's name (UTF-8)
    std::string timeUnit;            // the times' unit, e.g. "мин", or empty (UTF-8)
    std::vector<float> times;        // the samples as read,
    std::vector<float> intensities;  // as many as times; values of 0 or less are not drawn
    Law leastSquares;                // the program's fit, least squares on ln y
    std::optional<Law> poisson;      // the Poisson maximum-likelihood fit, where it exists
    bool counts = false;             // the intensities are counts: bars of ± sqrt(N)
};

// The output formats, chosen by the extension of the path, in any case. Every
// graph is laid out at 1200 x 800 pixels of 96 dpi: SVG at that size, PNG as
// 1200 x 800 pixels marked 96 dpi, PDF on A4 landscape pages, one graph a page.
enum class PlotFormat { svg, png, pdf };

// The text after the last dot of the path's last component ("" without a dot).
inline std::string_view plotPathExtension(std::string_view path)
{
    const std::string_view name = path.substr(path.find_last_of('/') + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// The format of a path: ".svg", ".png" or ".pdf" in any case; nothing otherwise.
inline std::optional<PlotFormat> plotFormatOf(std::string_view path)
{
    const std::string_view extension = plotPathExtension(path);
    const auto is = [extension](std::string_view lower) {
        if (extension.size() != lower.size())
            return false;
        for (std::size_t k = 0; k < lower.size(); ++k) {
            const char c = extension[k];
            if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != lower[k])
                return false;
        }
        return true;
    };
    if (is("svg"))
        return PlotFormat::svg;
    if (is("png"))
        return PlotFormat::png;
    if (is("pdf"))
        return PlotFormat::pdf;
    return std::nullopt;
}

// The file that plot `index` (from 0) of `count` goes to. A PDF holds every plot,
// one page each, in the path as given; so does an SVG or PNG path for a single
// plot. Several SVG or PNG plots go to one file each, numbered from 1 before the
// extension and zero-padded to the width of the count, so that the names sort
// in order: with 200 plots "out.png" becomes "out-001.png", ..., "out-200.png".
inline std::string plotFilePath(std::string_view path, std::size_t index, std::size_t count)
{
    if (count <= 1 || plotFormatOf(path) == PlotFormat::pdf)
        return std::string(path);
    const std::size_t nameStart = path.find_last_of('/') + 1;
    std::size_t stemEnd = path.find_last_of('.');
    if (stemEnd == std::string_view::npos || stemEnd < nameStart)
        stemEnd = path.size();
    const std::string number = std::to_string(index + 1);
    const std::size_t width = std::to_string(count).size();
    return std::string(path.substr(0, stemEnd)) + '-'
        + std::string(width > number.size() ? width - number.size() : 0, '0') + number
        + std::string(path.substr(stemEnd));
}

// The module's file name (in the folder the program installs it to) and the name
// of its only exported symbol. The symbol's version goes up whenever DecayPlot or
// the call change, so that a stale module fails to load instead of misreading them.
inline constexpr const char* plotModuleFile = "decayfit-plot.so";
inline constexpr const char* writePlotsSymbol = "decayfit_write_plots_v1";

// The type of the entry point, for the pointer that dlsym returns.
using WritePlotsFunction = int (*)(const DecayPlot* plots, std::size_t count, const char* path,
                                   char* message, std::size_t messageSize);

}  // namespace decayfit

extern "C" {

// Draws `count` plots and writes them to `path` (UTF-8) in the format of its
// extension, to the files that plotFilePath() names. Returns 0 when every file
// is written. Otherwise returns non-zero and puts a Russian UTF-8 message that
// names the file and the cause into `message` (cut at a character boundary to
// fit, always terminated when messageSize > 0). Each file is written under a
// temporary name and renamed into place when complete, so none is ever left
// half-written; with several files, none is put in place unless all of them
// could be, and earlier files of their names stay as they were. Only one file
// is open at a time.
//
// Call it from the main thread. It makes a QApplication on Qt's offscreen
// platform for the call and removes it afterwards, whatever QT_QPA_PLATFORM
// says: no display is needed. A QApplication of the caller's is used as it is;
// any other Qt application object must be gone (destroyed) before the call.
// Qt's warnings during the call are not printed.
__attribute__((visibility("default"))) int decayfit_write_plots_v1(const decayfit::DecayPlot* plots,
                                                                   std::size_t count,
                                                                   const char* path, char* message,
                                                                   std::size_t messageSize);
}
