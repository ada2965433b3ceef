// One sample file analysed as the command line (and any other view) shows
// it: the window's table, the double-precision statistics, the counting
// models asked for, the warnings, or the error that stopped it. Text, CSV,
// JSON and the graph are views of this one result.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fit/analysis/analysis_options.h"
#include "fit/analysis/quote.h"
#include "fit/numerics/counting_models.h"
#include "fit/numerics/decay_model.h"
#include "fit/numerics/decay_statistics.h"
#include "fit/run/report.h"
#include "runtime/run_time_error.h"

namespace decayfit {

// How headings, graphs and messages name the file "-".
inline constexpr const char* standardInputName = "стандартный ввод";

enum class WarningKind {
    itemsLeftOver,             // items after the n-th pair: the pairs may have shifted
    largeDeadTimeCorrections,  // samples whose dead-time correction exceeds 10 %
    timesNotIncreasing,        // a time below the one before it: columns swapped, or out of order
    intensitiesGrow,           // a quoted half-life below 0
};

struct FileWarning {
    WarningKind kind;
    std::string text;  // a sentence of its own, naming the file
};

struct FileAnalysis {
    std::string name;                   // as given ("-" for standard input)
    std::optional<RunTimeError> error;  // set when the file failed; nothing below is then
    // The table's error where the table alone failed: a count of 0, whose
    // ln the window's fit cannot take. The list and the report then hold
    // nothing of the file; the statistics (without the line) and the quote go on.
    std::optional<RunTimeError> tableError;
    CollectedReport list;      // what the window would list after its heading
    std::string reportBytes;   // the table in the report file's bytes, when asked for
    FitResults table;          // the program's single-precision fit
    std::vector<float> times;  // the samples as read
    std::vector<float> intensities;
    std::optional<ExactSamples> exact;  // the same samples in double precision
    std::optional<DecayStatistics> statistics;
    std::optional<CountingAnalysis> counting;  // with a model beyond the plain decay
    std::optional<Quote> quote;                // the figure to quote, where there is one
    std::vector<ExpectedDeviation> expected;   // the quote against --expect, where both are
    AnalysisOptions options;                   // as asked for
    std::vector<FileWarning> warnings;

    bool fitted() const { return !error.has_value(); }
};

// The file's name as headings and graphs show it: escaped, or standardInputName.
std::string shownFileName(const std::string& name);

// Reads the sample file `name` ("-": standard input), fits and analyses it.
// With `reportBytes`, the table is also kept as the report file gets it.
// Never throws for bad input: a file that fails carries its error.
FileAnalysis analyseFile(const std::string& name, const AnalysisOptions& options, bool reportBytes);

// The same of samples held in memory as the text of a sample file (what a
// window's table of samples holds); `name` is the one its messages give.
FileAnalysis analyseSampleText(const std::string& name, std::string text,
                               const AnalysisOptions& options);

}  // namespace decayfit
