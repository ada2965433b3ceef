// The quotes of the first generated lab files of every scenario against
// those that make_quote_reference.py decides and fits with scipy by the same
// rules: the same result quoted, the same fallbacks, and each half-life, its
// error and its interval's ends to the roots' tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fit/analysis/file_analysis.h"
#include "fit/output/figure_names.h"
#include "tests/fit/analysis/lab_files.h"

namespace decayfit::testing {
namespace {

// The interval's ends are roots found to 1e-12 relative by either side, the
// fits' optima to about 1e-10; the sandwich and dT/dB add their rounding.
constexpr double tolerance = 1e-6;

// Value and error must be there, since every quoted half-life has both. Either end of the interval
// may be missing, which the reference writes as "undefined".
struct ExpectedHalfLife {
    double value;
    double error;
    std::optional<double> low;
    std::optional<double> high;
};

// One file's expectations, gathered from several lines of the reference. The defaults hold where a
// file has no "no_quote" or "poor_fit" line.
struct ExpectedQuote {
    std::string source;
    std::string backgroundCause;
    std::string twoCause;
    bool quoted = true;
    bool poorFit = false;
    std::vector<ExpectedHalfLife> halfLives;
};

// std::stod throws on an empty word, so a line cut short stops the test instead of giving a figure
// of 0.
std::optional<double> figure(const std::string& word)
{
    if (word == "undefined")
        return std::nullopt;
    return std::stod(word);
}

// By scenario, then file.
std::map<std::string, std::map<int, ExpectedQuote>> readReference()
{
    // A file that cannot be opened gives an empty map, which the test's check on the number of
    // scenarios then refuses.
    std::ifstream in(DECAYFIT_QUOTE_REFERENCE);
    std::map<std::string, std::map<int, ExpectedQuote>> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string scenario;
        int index = 0;
        std::string what;
        words >> scenario >> index >> what;
        // The first line that names a file creates its entry and later ones add to it, so the
        // kinds of line may come in any order.
        ExpectedQuote& q = out[scenario][index];
        if (what == "source") {
            words >> q.source >> q.backgroundCause >> q.twoCause;
        } else if (what == "no_quote") {
            q.quoted = false;
        } else if (what == "poor_fit") {
            int poor = 0;
            words >> poor;
            q.poorFit = poor != 0;
        } else {
            // Every word not matched above is read as a half-life, so a new kind of line needs its
            // own branch before this one.
            std::string t;
            std::string e;
            std::string low;
            std::string high;
            words >> t >> e >> low >> high;
            // The order of these lines matters: the test compares the k-th of them with the
            // quote's k-th half-life.
            q.halfLives.push_back({std::stod(t), std::stod(e), figure(low), figure(high)});
        }
    }
    return out;
}

std::string sourceName(QuoteSource source)
{
    switch (source) {
    case QuoteSource::line:
        return "line";
    case QuoteSource::poisson:
        return "poisson";
    case QuoteSource::model:
        break;
    }
    return "model";
}

// Plain doubles convert to optionals here, so required figures and interval ends share one check.
// The tolerance is relative: for an expected 13.1 it is 1.31e-5, and for 0 only an exact 0 passes.
// A failed ASSERT leaves this helper alone, and the caller goes on to the next figure.
void expectClose(std::optional<double> actual, std::optional<double> expected, const char* what)
{
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*actual, *expected, tolerance * std::fabs(*expected)) << what;
    }
}

TEST(QuoteReference, TheQuotesAgreeWithScipyFileByFile)
{
    const auto reference = readReference();
    // Equal sizes, with each name looked up below, leave no room for a scenario that only the
    // reference has.
    ASSERT_EQ(reference.size(), labScenarios().size());
    for (const LabScenario& scenario : labScenarios()) {
        ASSERT_TRUE(reference.count(scenario.name)) << scenario.name;
        for (const auto& [index, expected] : reference.at(scenario.name)) {
            SCOPED_TRACE(std::string(scenario.name) + " file " + std::to_string(index));
            const LabFile lab = labFile(scenario, index);
            const FileAnalysis file = analyseSampleText("lab.txt", lab.text, lab.options);
            ASSERT_TRUE(file.fitted()) << file.error->text();
            if (file.counting) {
                EXPECT_EQ(backgroundFallbackName(file.counting->backgroundFallback),
                          expected.backgroundCause);
                EXPECT_EQ(twoComponentFallbackName(file.counting->twoComponentFallback),
                          expected.twoCause);
            }
            // This must stop the test on a mismatch, because the quote is dereferenced below. No
            // quote on either side counts as agreement.
            ASSERT_EQ(file.quote.has_value(), expected.quoted);
            if (!expected.quoted)
                continue;
            const Quote& q = *file.quote;
            EXPECT_EQ(sourceName(q.source), expected.source);
            EXPECT_EQ(q.poorFit, expected.poorFit);
            ASSERT_EQ(q.halfLives.size(), expected.halfLives.size());
            for (std::size_t k = 0; k < q.halfLives.size(); ++k) {
                const QuotedHalfLife& h = q.halfLives[k];
                const ExpectedHalfLife& e = expected.halfLives[k];
                expectClose(h.value, e.value, "T");
                expectClose(h.error, e.error, "sigma(T)");
                expectClose(h.low95, e.low, "T95 low");
                expectClose(h.high95, e.high, "T95 high");
            }
        }
    }
}

}  // namespace
}  // namespace decayfit::testing
