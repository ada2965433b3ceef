// The words of the quote, as every view of a result gives them: where it
// comes from, how its interval is made, what warns of it, and why a file
// has none.
#pragma once

#include <string>
#include <vector>

#include "fit/analysis/file_analysis.h"

namespace decayfit {

// "пуассоновская подгонка", "модель: две компоненты, фон — свободный параметр".
std::string quoteSourceText(const Quote& quote);
// "по Стьюденту", "профиль правдоподобия".
std::string intervalMethodText(IntervalMethod method);
// A sentence for each warning of the file's quote.
std::vector<std::string> quoteWarningTexts(const FileAnalysis& file);
// Where the error is scaled though the fit is no poor one (χ²/ν above 1,
// p of 0.01 or more): by how much and why; empty otherwise.
std::string errorScaleText(const Quote& quote);
// Why a fitted file has no quote.
std::string noQuoteReason(const FileAnalysis& file);

// The name CSV and JSON give the quoted model: "line", "poisson", or
// "poisson" with the model's parts: "poisson+fixed_background+dead_time".
std::string quoteModelName(const Quote& quote);

}  // namespace decayfit
