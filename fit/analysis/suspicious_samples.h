// Samples that a law fits but that are most likely not what was measured:
// times that go back (the two columns swapped, or pairs out of order) and
// intensities that grow (a quoted half-life below 0). Each is a warning of
// its file; the fit stands.
#pragma once

#include <optional>
#include <vector>

#include "fit/analysis/file_analysis.h"

namespace decayfit {

// The warnings, their texts without the file's name.
std::vector<FileWarning> suspiciousSamples(const ExactSamples& samples,
                                           const std::optional<Quote>& quote);

}  // namespace decayfit
