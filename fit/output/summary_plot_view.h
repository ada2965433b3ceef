// The picture's view of a batch's summary: what the plot module draws of it.
#pragma once

#include <string>

#include "fit/analysis/batch_summary.h"
#include "fit/output/summary_plot.h"

namespace decayfit {

// The order of the rows: as the files were given, or by z (the first
// half-life's, from the lowest; files without z last, as given).
enum class SummarySort { given, z };

// The picture of the batch, titled `title` (UTF-8, shown as given) or with
// the program's title when that is empty.
SummaryPlot summaryPlotOf(const BatchSummary& summary, SummarySort sort, const std::string& title);

}  // namespace decayfit
