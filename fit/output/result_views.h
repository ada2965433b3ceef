// The views of files' results in the three forms the command line knows:
// text for people, CSV for spreadsheets, JSON for scripts. Each hands its
// text over in pieces, so that a file's results go out once it is fitted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "fit/analysis/batch_summary.h"
#include "fit/analysis/file_analysis.h"

namespace decayfit {

enum class OutputFormat { text, csv, json };

// Where a view's text goes, piece by piece.
using TextSink = std::function<void(std::string_view)>;

class ResultView {
public:
    virtual ~ResultView() = default;
    // Before the first file.
    virtual void head(const TextSink&) {}
    virtual void file(const FileAnalysis& file, const TextSink& out) = 0;
    // After the last file, with the summary of them all.
    virtual void tail(const BatchSummary&, const TextSink&) {}
};

// `models`: a model beyond the plain decay is asked for, which adds the
// models' columns to CSV (text and JSON show them for each file that has
// them); `expected`: the half-lives expected (--expect), whose columns CSV
// then has.
std::unique_ptr<ResultView> makeResultView(OutputFormat format, bool models,
                                           std::size_t expected = 0);

// The text of one fitted file: its heading, the window's lines and the statistics.
void writeResultText(const FileAnalysis& file, const TextSink& out);

}  // namespace decayfit
