// What a batch of files adds up to, gathered file by file as they are
// analysed: how many were given, fitted and failed, each failure with its
// message, how far each quote lies from the half-life expected, the class's
// weighted mean, and the files with warnings. It keeps a few figures of each
// file, never its samples.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "fit/analysis/file_analysis.h"
#include "fit/numerics/weighted_mean.h"

namespace decayfit {

// A file is off the expected value where one of its z-scores lies beyond this.
inline constexpr double offExpectedZ = 3.0;

struct BatchFile {
    std::string name;          // as headings show it
    std::size_t position = 0;  // among the FILE arguments, from 0
    // The message of a file that failed, or that gives no half-life to quote.
    std::optional<std::string> failure;
    std::vector<QuotedHalfLife> halfLives;  // the quote's, ascending
    std::vector<ExpectedDeviation> expected;
    std::vector<WarningKind> warnings;  // the analysis's; the quote's below
    std::vector<QuoteWarning> quoteWarnings;

    bool fitted() const { return !failure; }
    bool warned() const { return !warnings.empty() || !quoteWarnings.empty(); }
    // The z-score farthest from 0, where there is one.
    std::optional<double> worstZ() const;
    bool offExpected() const;
};

// The weighted mean of one expected half-life's quotes over the files that
// are not off it (|z| <= offExpectedZ): the class's value, with the chi^2 of
// those files against it; and that mean against the expected value.
struct ClassMean {
    std::optional<WeightedMean> mean;
    std::optional<double> z;  // (mean - T) / sqrt(error^2 + S^2)
};

class BatchSummary {
public:
    // The options every file of the batch is analysed with: --expect and --time-unit.
    explicit BatchSummary(const AnalysisOptions& options = {});

    // The next FILE argument's result; `failure` is what was said of a
    // fitted file that gives no half-life to quote (the error's message is
    // taken from a file that failed).
    void add(const FileAnalysis& file, std::optional<std::string> failure = std::nullopt);

    const std::vector<BatchFile>& files() const { return files_; }
    const std::optional<ExpectedHalfLives>& expected() const { return expected_; }
    const std::string& timeUnit() const { return timeUnit_; }  // as given, or empty
    std::size_t fittedCount() const;
    std::size_t failedCount() const { return files_.size() - fittedCount(); }

    std::vector<const BatchFile*> failed() const;
    // The files with some |z| above offExpectedZ, the farthest first.
    std::vector<const BatchFile*> offExpected() const;
    // The fitted files that have no z (no sigma, or the quote's half-lives
    // are not the ones expected), with --expect.
    std::vector<const BatchFile*> withoutZ() const;
    std::vector<const BatchFile*> warned() const;
    // One for each expected half-life; none without --expect.
    std::vector<ClassMean> classMeans() const;

private:
    std::optional<ExpectedHalfLives> expected_;
    std::string timeUnit_;
    std::vector<BatchFile> files_;
};

}  // namespace decayfit
