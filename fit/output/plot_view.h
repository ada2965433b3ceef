// The graph's view of a file's result: what the plot module draws of it.
#pragma once

#include <string>

#include "fit/analysis/file_analysis.h"
#include "fit/output/decay_plot.h"

namespace decayfit {

// The graph of a fitted file, titled `title` (UTF-8, shown as given), or
// after the file when that is empty.
DecayPlot decayPlotOf(const FileAnalysis& file, const std::string& title);

}  // namespace decayfit
