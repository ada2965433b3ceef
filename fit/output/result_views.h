// The views of files' results in the three forms the command line knows:
// text for people, CSV for spreadsheets, JSON for scripts. Each gives its
// text in pieces, so that a file's results can be written once it is fitted.
#pragma once

#include <memory>
#include <string>

#include "fit/analysis/file_analysis.h"

namespace decayfit {

enum class OutputFormat { text, csv, json };

class ResultView {
public:
    virtual ~ResultView() = default;
    // Before the first file.
    virtual std::string head() { return {}; }
    virtual std::string file(const FileAnalysis& file) = 0;
    // After the last file.
    virtual std::string tail() { return {}; }
};

// `models`: a model beyond the plain decay is asked for, which adds the
// models' columns to CSV (text and JSON show them for each file that has them).
std::unique_ptr<ResultView> makeResultView(OutputFormat format, bool models);

// The text of one fitted file: its heading, the window's lines and the statistics.
std::string resultText(const FileAnalysis& file);

}  // namespace decayfit
