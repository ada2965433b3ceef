// What the command line prints of each fitted file, in the three forms it
// knows: text for people, CSV for spreadsheets, JSON for scripts.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "fit/numerics/counting_models.h"
#include "fit/numerics/decay_model.h"
#include "fit/numerics/decay_statistics.h"
#include "fit/run/report.h"
#include "runtime/run_time_error.h"

namespace decayfit {

// How headings, graphs and messages name the file "-".
inline constexpr const char* standardInputName = "стандартный ввод";

// One file as the command line fitted it, or failed to.
struct FittedFile {
    std::string name;          // as given ("-" for standard input)
    CollectedReport list;      // what the window would list after its heading
    FitResults results;        // the program's single-precision fit
    std::vector<float> times;  // the samples as read
    std::vector<float> intensities;
    std::optional<DecayStatistics> statistics;
    std::optional<ExactSamples> exact;         // the samples in double, for a model's plot
    std::optional<CountingAnalysis> counting;  // with a model beyond the plain decay
    std::optional<RunTimeError> error;         // set when the file failed
};

// Samples (from 0) as a sentence names them, numbered as in the table:
// "№ 1, 2, 3", the first twenty of a long list.
std::string sampleList(const std::vector<std::size_t>& samples);

class FitOutput {
public:
    virtual ~FitOutput() = default;
    virtual void add(const FittedFile& file) = 0;
    // After the last file.
    virtual void finish() {}
};

// `timeUnit` (--time-unit, or empty) goes after T in the text and into a field
// of its own in CSV and JSON; `countingModels` adds the models' columns to CSV
// (text and JSON show them for each file that has them).
std::unique_ptr<FitOutput> makeFitOutput(OutputFormat format, std::FILE* out,
                                         const std::string& timeUnit, bool countingModels);

}  // namespace decayfit
