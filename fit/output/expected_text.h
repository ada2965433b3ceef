// The words of a quote against the half-life expected (--expect): the line
// under a file's quote, and the z-scores as the text and the summary give them.
#pragma once

#include <string>

#include "fit/analysis/file_analysis.h"

namespace decayfit {

// "+2.1", "−0.4" (with the minus sign), "0.0": one decimal place.
std::string zText(double z);

// "от ожидаемого 13.1 мин: z = −0.4"; for two components "от ожидаемых 24.6
// и 142 с: z1 = +0.3, z2 = −1.2"; with the reason where there is no z. Empty
// without --expect or a quote.
std::string expectedLine(const FileAnalysis& file);

// The expected values as the summary heads them: "T = 13.1 ± 0.2 мин",
// "T1 = 24.6 с, T2 = 142 с"; `unit` shown as given.
std::string expectedValuesText(const ExpectedHalfLives& expected, const std::string& unit);

}  // namespace decayfit
