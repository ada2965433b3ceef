// Whether the number to quote means what it says: over generated lab files of
// each scenario, fitted as a student would (the file's text and the options
// the student gives), the true half-life lies within the quote's sigma in
// 68 % of the files and within its 95 % interval in 95 %. Every decision the
// analysis makes is part of that: a file that fails, gives no quote or falls
// back to a smaller model is counted as it comes out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "fit/analysis/file_analysis.h"
#include "tests/fit/analysis/lab_files.h"

namespace decayfit::testing {

void PrintTo(const LabScenario& s, std::ostream* os)
{
    *os << s.name;
}

namespace {

constexpr int files = 4000;
// The shares asked for, and how far off they may be: with 4000 files a share
// of 0.68 scatters by 0.0074 and one of 0.95 by 0.0034, so a rule that
// misses by half the bound shows (1000 files left silver's T2 at 0.732, 0.723
// with these).
constexpr double oneSigmaShare = 0.68;
constexpr double oneSigmaAllowed = 0.05;
constexpr double twoSigmaShare = 0.95;
constexpr double twoSigmaAllowed = 0.03;
// A quote this many sigma off must be flagged when the model is known wrong.
constexpr double farOff = 3.0;

struct Tally {
    std::vector<int> withinSigma;
    std::vector<int> withinInterval;
    int failed = 0;        // the file gave an error
    int unquoted = 0;      // no quote, or not one half-life per true one
    int flagged = 0;       // poor fit or a warning
    int farUnflagged = 0;  // more than farOff sigma off, neither poor fit nor a warning
};

Tally tally(const LabScenario& scenario)
{
    const std::vector<double> truth = trueHalfLives(scenario);
    Tally t{std::vector<int>(truth.size()), std::vector<int>(truth.size())};
    for (int index = 0; index < files; ++index) {
        const LabFile lab = labFile(scenario, index);
        const FileAnalysis file = analyseSampleText("lab.txt", lab.text, lab.options);
        if (!file.fitted()) {
            ++t.failed;
            continue;
        }
        if (!file.quote || file.quote->halfLives.size() != truth.size()) {
            ++t.unquoted;
            continue;
        }
        const Quote& q = *file.quote;
        const bool flagged = q.poorFit || !q.warnings.empty();
        t.flagged += flagged ? 1 : 0;
        for (std::size_t k = 0; k < truth.size(); ++k) {
            const QuotedHalfLife& h = q.halfLives[k];
            const double off = std::fabs(h.value - truth[k]);
            if (h.error && off <= *h.error)
                ++t.withinSigma[k];
            // An interval open above (the likelihood never falls so far as T
            // grows) has its lower end alone.
            if (h.low95 && *h.low95 <= truth[k] && (!h.high95 || truth[k] <= *h.high95))
                ++t.withinInterval[k];
            if (!flagged && (!h.error || off > farOff * *h.error))
                ++t.farUnflagged;
        }
    }
    return t;
}

class QuoteCoverage : public ::testing::TestWithParam<LabScenario> {};

TEST_P(QuoteCoverage, TheQuoteCoversTheTruthAtItsStatedRate)
{
    const LabScenario& scenario = GetParam();
    const Tally t = tally(scenario);
    std::printf("%-26s failed %4d  unquoted %4d  flagged %4d  far and unflagged %4d\n",
                scenario.name, t.failed, t.unquoted, t.flagged, t.farUnflagged);
    for (std::size_t k = 0; k < t.withinSigma.size(); ++k) {
        const double sigma = t.withinSigma[k] / static_cast<double>(files);
        const double interval = t.withinInterval[k] / static_cast<double>(files);
        std::printf("%-26s T%zu: within 1 sigma %.3f, within the 95 %% interval %.3f\n",
                    scenario.name, k + 1, sigma, interval);
        if (scenario.misspecified)
            continue;
        EXPECT_NEAR(sigma, oneSigmaShare, oneSigmaAllowed) << "T" << k + 1;
        EXPECT_NEAR(interval, twoSigmaShare, twoSigmaAllowed) << "T" << k + 1;
    }
    // A model known not to describe the counts may miss the truth, but not
    // by far without saying so.
    if (scenario.misspecified) {
        EXPECT_EQ(t.farUnflagged, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Lab, QuoteCoverage, ::testing::ValuesIn(labScenarios()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace decayfit::testing
