// The text view of one fitted file in the parts a window shows apart: the
// line to quote, the sentences that warn of it, and the details above it.
#pragma once

#include <string>
#include <vector>

#include "fit/analysis/file_analysis.h"

namespace decayfit {

struct ResultTextParts {
    // The text's line «для отчёта: …» without its first words: "T = 83.52 ±
    // 0.83 мин (95 %: …; пуассоновская подгонка)", or why there is no half-life.
    std::string quote;
    std::vector<std::string> warnings;  // of the quote, then of the file
    std::string details;                // the text's lines between the table and the quote
};

// The parts of writeResultText(file) for a fitted file.
ResultTextParts resultTextParts(const FileAnalysis& file);

}  // namespace decayfit
