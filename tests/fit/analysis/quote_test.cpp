// The decisions behind the number to quote on single files: a fit at a
// degenerate optimum gives none, a background asked for stays however large
// its error, the interval is the profile's, and zero counts are counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "fit/analysis/file_analysis.h"
#include "fit/output/quote_text.h"
#include "tests/fit/analysis/lab_files.h"

namespace decayfit {
namespace {

struct DegenerateCase {
    const char* name;
    std::string text;
    double background;
};

void PrintTo(const DegenerateCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string sampleFile(const char* name)
{
    std::ifstream in(std::string(DECAYFIT_SAMPLES_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DegenerateOptimum : public ::testing::TestWithParam<DegenerateCase> {};

// The likelihood rises on as the decay dies out ever faster (or grows from
// nothing ever faster): no half-life is determined, and none is quoted;
// before, the first gave T = (0.0 ± 2.4)·10¹¹, the last T = -5.05.
TEST_P(DegenerateOptimum, GivesNoQuoteAndSaysTheHalfLifeIsNotDetermined)
{
    AnalysisOptions options;
    options.counting.background = GetParam().background;
    const FileAnalysis file = analyseSampleText("d.txt", GetParam().text, options);
    ASSERT_TRUE(file.fitted()) << file.error->text();
    ASSERT_TRUE(file.counting);
    EXPECT_FALSE(file.quote);
    // The search runs off towards the boundary, or stops at it.
    const std::string why = noQuoteReason(file);
    EXPECT_TRUE(why.find("отсчёты не определяют период") != std::string::npos
                || why.find("подгонка модели не сошлась") != std::string::npos)
        << why;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateOptimum,
    ::testing::Values(
        // samples/input_ba.txt has one count above 3000, its first.
        DegenerateCase{"input_ba_over_3000", sampleFile("input_ba.txt"), 3000.0},
        DegenerateCase{"above_all_but_one", "5\n0,60\n10,22\n20,18\n30,15\n40,12\n", 25.0},
        DegenerateCase{"counts_1_and_2_over_1", "2\n0,1\n10,2\n", 1.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuoteDecisions, AFittedBackgroundStaysWhereItsErrorExceedsIt)
{
    // Silver files where sigma(B) > |B|: B was dropped for a T2 biased by
    // +5 sigma on average; now it stays, and the quote says to measure it.
    const testing::LabScenario& silver = testing::labScenarios().at(0);
    int poorlyDetermined = 0;
    for (int index = 0; index < 40; ++index) {
        const testing::LabFile lab = testing::labFile(silver, index);
        const FileAnalysis file = analyseSampleText("silver.txt", lab.text, lab.options);
        ASSERT_TRUE(file.fitted() && file.counting && file.quote);
        EXPECT_EQ(file.counting->backgroundFallback, BackgroundFallback::none) << index;
        EXPECT_EQ(file.quote->shape.background, BackgroundKind::fitted) << index;
        const auto& w = file.quote->warnings;
        poorlyDetermined +=
            std::count(w.begin(), w.end(), QuoteWarning::backgroundPoorlyDetermined);
    }
    EXPECT_GT(poorlyDetermined, 0);
}

TEST(QuoteDecisions, ThePoissonIntervalIsTheProfilesAndLongerTowardsLongerHalfLives)
{
    // Few counts: the likelihood in T is skewed, and so is its interval.
    const FileAnalysis file =
        analyseSampleText("few.txt", "6\n0,40\n10,25\n20,19\n30,11\n40,8\n50,5\n", {});
    ASSERT_TRUE(file.quote);
    const Quote& q = *file.quote;
    EXPECT_EQ(q.intervalMethod, IntervalMethod::profileLikelihood);
    ASSERT_TRUE(q.halfLives[0].low95 && q.halfLives[0].high95);
    const double t = q.halfLives[0].value;
    EXPECT_GT(*q.halfLives[0].high95 - t, t - *q.halfLives[0].low95);
}

TEST(QuoteDecisions, ZeroCountsAreCountsAndTheTableSaysWhyItIsMissing)
{
    const FileAnalysis file =
        analyseSampleText("zeros.txt", "6\n0,12\n10,6\n20,3\n30,0\n40,1\n50,0\n", {});
    ASSERT_TRUE(file.fitted()) << file.error->text();
    ASSERT_TRUE(file.tableError);
    EXPECT_EQ(file.tableError->code(), ErrorCode::InvalidArgument);
    EXPECT_TRUE(file.list.rows().empty());
    ASSERT_TRUE(file.statistics && !file.statistics->line);
    ASSERT_TRUE(file.quote);
    EXPECT_EQ(file.quote->source, QuoteSource::poisson);
}

TEST(QuoteDecisions, ANegativeIntensityStillFailsTheFile)
{
    const FileAnalysis file = analyseSampleText("negative.txt", "3\n0,12\n10,-1\n20,3\n", {});
    EXPECT_FALSE(file.fitted());
}

// A count of 0 lets the statistics go on without the table only where they
// can: samples at one time fail the file with the table's error, not abort.
TEST(QuoteDecisions, ZeroCountsAtOneTimeFailTheFile)
{
    const FileAnalysis file = analyseSampleText("one_time.txt", "2\n1e-40,1000\n1e-40,0\n", {});
    ASSERT_FALSE(file.fitted());
    EXPECT_EQ(file.error->code(), ErrorCode::InvalidArgument);
}

}  // namespace
}  // namespace decayfit
