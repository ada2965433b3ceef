// Every warning of a file in one list, as every view gives it: what the
// analysis found in its samples and what its quote carries, each once, with
// the name CSV and JSON give its kind and the few words a summary lists it by.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fit/analysis/file_analysis.h"

namespace decayfit {

struct WarningWords {
    std::string_view name;  // "items_left_over", "poor_fit", ...
    std::string_view label;  // "пары сдвинулись?", "закон плохо описывает отсчёты", ...
};

WarningWords wordsOf(WarningKind kind);
WarningWords wordsOf(QuoteWarning warning);

struct ShownWarning {
    WarningWords words;
    std::string text;  // a sentence; the analysis's name the file, the quote's do not
    bool namesFile;
};

// The analysis's warnings, then the quote's.
std::vector<ShownWarning> fileWarnings(const FileAnalysis& file);

// The warning as standard error says it: naming the file.
std::string warningMessage(const FileAnalysis& file, const ShownWarning& warning);

}  // namespace decayfit
