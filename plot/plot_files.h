// Writing graphs to files: each DecayPlot as a chart, in the format that the
// path's extension names, to the files that plotFilePath() gives.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fit/output/decay_plot.h"
#include "plot/plot_module.h"

namespace decayfit {

// Draws what the request asks for and writes it, as PlotModule::writeFiles()
// describes, making the QApplication that drawing needs when there is none.
// Returns the Russian message of the failure, or nothing when every file is
// written.
std::optional<std::string> writePlotFiles(const PlotRequest& request);

// Draws the plots and writes them to `files` in the format of `path` (UTF-8),
// as PlotModule::writePlots() describes, making the QApplication that drawing
// needs when there is none. Returns the Russian message of the failure, or
// nothing when every file is written.
std::optional<std::string> writePlotFiles(std::span<const DecayPlot> plots, std::string_view path,
                                          std::span<const std::string> files);
// The same to the files that plotFilePath() names for `path`.
std::optional<std::string> writePlotFiles(std::span<const DecayPlot> plots, std::string_view path);

}  // namespace decayfit
