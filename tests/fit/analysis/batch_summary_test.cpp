// A batch of files against the half-life expected: the z of each quote, the
// checks of --expect, the weighted mean, and what the summary keeps and orders.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fit/analysis/batch_summary.h"
#include "fit/analysis/expected_value.h"
#include "fit/numerics/weighted_mean.h"

namespace decayfit {
namespace {

// Sets only the source and the half-lives, and leaves the other fields of the quote at their
// defaults.
Quote quoteOfHalfLives(std::vector<QuotedHalfLife> halfLives)
{
    Quote quote;
    quote.source = QuoteSource::poisson;
    quote.halfLives = std::move(halfLives);
    return quote;
}

TEST(ExpectedValue, ZIsTheDistanceInTheQuotesAndTheExpectedErrors)
{
    ExpectedHalfLives expected{{13.1}, {0.3}};
    const auto d = deviationsOf(quoteOfHalfLives({{12.7, 0.4, {}, {}}}), expected);
    ASSERT_EQ(d.size(), 1U);
    // Compared exactly: the expected value and its error are handed through as given, and only z
    // is computed.
    EXPECT_EQ(d[0].expected, 13.1);
    EXPECT_EQ(d[0].expectedError, 0.3);
    ASSERT_TRUE(d[0].z);
    // (12.7 - 13.1) / sqrt(0.4^2 + 0.3^2) = -0.4 / 0.5.
    EXPECT_NEAR(*d[0].z, -0.8, 1e-12);
}

TEST(ExpectedValue, NoZWithoutASigmaOrForAnotherCountOfHalfLives)
{
    // S is 0 here, so the quote's own sigma is all that z could be divided by.
    const ExpectedHalfLives one{{10.0}, {0.0}};
    EXPECT_FALSE(deviationsOf(quoteOfHalfLives({{10.5, std::nullopt, {}, {}}}), one)[0].z);
    // sigma 0 and S 0: no finite z.
    EXPECT_FALSE(deviationsOf(quoteOfHalfLives({{10.5, 0.0, {}, {}}}), one)[0].z);
    // Two expected, and the quote has one (the components fell back to one):
    // both expected values are there, and neither has a z.
    const ExpectedHalfLives two{{24.6, 142.0}, {0.0, 0.0}};
    const auto d = deviationsOf(quoteOfHalfLives({{30.0, 1.0, {}, {}}}), two);
    ASSERT_EQ(d.size(), 2U);
    EXPECT_EQ(d[1].expected, 142.0);
    EXPECT_FALSE(d[0].z);
    EXPECT_FALSE(d[1].z);
    // Paired by rank, both ascending.
    const auto paired =
        deviationsOf(quoteOfHalfLives({{25.6, 1.0, {}, {}}, {132.0, 5.0, {}, {}}}), two);
    // (25.6 - 24.6) / 1 = 1 for the first pair and (132 - 142) / 5 = -2 for the second: z keeps
    // its sign, negative where the quote is below the expected value.
    EXPECT_NEAR(*paired[0].z, 1.0, 1e-12);
    EXPECT_NEAR(*paired[1].z, -2.0, 1e-12);
}

TEST(ExpectedValue, CheckedValuesAreSortedWithTheirErrors)
{
    // Given in descending order on purpose: each error has to move with its value, so 0.5 goes
    // first along with 24.6. Sorting the two lists apart would pass unseen if both were already
    // ascending.
    const ExpectedHalfLives sorted = checkedExpected({{142.0, 24.6}, {7.0, 0.5}});
    EXPECT_EQ(sorted.values, (std::vector<double>{24.6, 142.0}));
    EXPECT_EQ(sorted.errors, (std::vector<double>{0.5, 7.0}));
    // Without --expect-error, S is 0.
    EXPECT_EQ(checkedExpected({{13.1}, {}}).errors, std::vector<double>{0.0});
}

// One row of the table below: the values of --expect and --expect-error, the model they are given
// with, and a part of the message they must lead to.
struct ProblemCase {
    const char* name;
    ExpectedHalfLives expected;
    ComponentCount components;
    const char* says;  // empty: no problem
};

// GoogleTest finds this by the argument's type and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const ProblemCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExpectedProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(ExpectedProblems, AreWordedLikeTheOtherOptions)
{
    const ProblemCase& c = GetParam();
    CountingOptions counting;
    counting.components = c.components;
    // The count of components goes in too, because whether one or two expected values are right
    // depends on the model.
    const auto problem = expectedProblem(c.expected, counting);
    if (std::string(c.says).empty()) {
        // The message is streamed only when the check fails, that is when `problem` holds a text,
        // so the dereference never meets an empty one.
        EXPECT_FALSE(problem) << *problem;
        return;
    }
    ASSERT_TRUE(problem);
    // A part of the message is enough, so a row can give just the words that tell its problem from
    // the others.
    EXPECT_NE(problem->find(c.says), std::string::npos) << *problem;
}

// Short names for the table below; the `one` and `two` of an earlier test are local to it and of
// another type.
constexpr auto one = ComponentCount::one;
constexpr auto two = ComponentCount::two;

// The last argument makes each row's name the end of its test's name, so the names must differ and
// hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Options, ExpectedProblems,
    ::testing::Values(
        ProblemCase{"one_value", {{13.1}, {}}, one, ""},
        ProblemCase{"one_value_with_its_error", {{13.1}, {0.2}}, one, ""},
        ProblemCase{"two_values_for_two_components", {{24.6, 142}, {1, 5}}, two, ""},
        ProblemCase{"zero", {{0.0}, {}}, one, "значение «--expect» «0» должно быть больше нуля"},
        ProblemCase{"negative", {{-13.1}, {}}, one, "«-13.1» должно быть больше нуля"},
        ProblemCase{"negative_error",
                    {{13.1}, {-0.1}},
                    one,
                    "значение «--expect-error» «-0.1» должно быть не меньше нуля"},
        // "13,1" is read as two numbers: most often a decimal comma.
        ProblemCase{"decimal_comma", {{13, 1}, {}}, one, "дробная часть пишется через точку"},
        ProblemCase{"one_value_for_two_components",
                    {{24.6}, {}},
                    two,
                    "«--model two» даёт два периода, а «--expect» «24.6» — одно значение"},
        ProblemCase{"errors_of_another_count",
                    {{24.6, 142}, {1}},
                    two,
                    "у каждого ожидаемого периода своя погрешность"},
        ProblemCase{"error_without_a_value", {{}, {0.5}}, one, "без «--expect» она не действует"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WeightedMean, IsTheMeanOfTheWeightsWithTheChi2OfTheValuesAgainstIt)
{
    // Weights 1, 4 and 1: mean (10 + 4*12 + 14)/6 = 12, error 1/sqrt(6),
    // chi^2 = 4 + 0 + 4 with 2 degrees of freedom, p = exp(-4).
    const std::vector<double> values{10.0, 12.0, 14.0};
    // A weight is 1/error^2, so the error of 0.5 gives the middle value the weight 4.
    const std::vector<double> errors{1.0, 0.5, 1.0};
    const auto mean = weightedMean(values, errors);
    ASSERT_TRUE(mean);
    EXPECT_NEAR(mean->mean, 12.0, 1e-12);
    EXPECT_NEAR(mean->error, 1.0 / std::sqrt(6.0), 1e-12);
    EXPECT_NEAR(mean->chi2, 8.0, 1e-12);
    EXPECT_EQ(mean->degreesOfFreedom, 2U);
    ASSERT_TRUE(mean->pValue);
    EXPECT_NEAR(*mean->pValue, std::exp(-4.0), 1e-12);
    // Far from 0, the digits stay: the mean of 1e9 + 1 and 1e9 + 3.
    const std::vector<double> far{1e9 + 1.0, 1e9 + 3.0};
    const std::vector<double> unit{1.0, 1.0};
    // An exact comparison: these whole numbers are far below 2^53, so a double holds 1e9 + 2
    // without rounding.
    EXPECT_EQ(weightedMean(far, unit)->mean, 1e9 + 2.0);
}

TEST(WeightedMean, OfOneValueHasNoChi2TestAndOfNoneThereIsNone)
{
    const std::vector<double> value{5.0};
    const std::vector<double> error{0.2};
    const auto mean = weightedMean(value, error);
    ASSERT_TRUE(mean);
    EXPECT_EQ(mean->mean, 5.0);
    // n - 1 degrees of freedom leave 0 for one value, and with them no p-value, though the mean
    // itself is there.
    EXPECT_EQ(mean->degreesOfFreedom, 0U);
    EXPECT_FALSE(mean->pValue);
    EXPECT_FALSE(weightedMean({}, {}));
}

// Counts of T = `halfLife` that the law describes exactly, so that the quote is
// the Poisson fit's and its T is `halfLife`.
std::string countsOf(double halfLife, int samples = 12, double start = 4000.0)
{
    std::ostringstream text;
    // A sample file starts with its number of samples, and the "time,count" pairs follow.
    text << samples << "\n";
    // The times are 0, 2, 4 and so on. `-k * 2` is a whole number, but dividing by the double
    // `halfLife` keeps the fraction: for T = 13.1 the second count is 4000 * 2^(-2/13.1) = 3598.3,
    // written as 3598.
    for (int k = 0; k < samples; ++k)
        text << k * 2 << "," << std::lround(start * std::exp2(-k * 2 / halfLife)) << "\n";
    return text.str();
}

AnalysisOptions expecting(double value)
{
    AnalysisOptions options;
    // No error is given, so checkedExpected fills in S = 0 and z rests on the quote's sigma alone.
    options.expected = checkedExpected({{value}, {}});
    options.timeUnit = "мин";
    return options;
}

TEST(BatchSummary, CountsListsAndOrdersTheFilesOfABatch)
{
    const AnalysisOptions options = expecting(13.1);
    BatchSummary summary(options);
    const char* const names[] = {"good.txt", "seconds.txt", "bad.txt", "other.txt", "comma.txt"};
    summary.add(analyseSampleText(names[0], countsOf(13.1), options));
    // The same decay with T in seconds, 786. Over times 0 to 22 the counts fall by only 2 %, from
    // 40000 to about 39231; from a start of 4000 the fall of 77 would hardly stand out from the
    // scatter of about 63.
    summary.add(analyseSampleText(names[1], countsOf(13.1 * 60, 12, 40000), options));
    // Announces three samples and holds one, so this file can't be fitted.
    summary.add(analyseSampleText(names[2], "3\n0,1\n", options));
    summary.add(analyseSampleText(names[3], countsOf(16.0), options));
    // Three pairs are read and the last 5 is left over, which warns but doesn't fail. The counts
    // fall by a tenth every 2 units, T = 2 ln 2 / ln(1/0.9) = 13.16, close enough to 13.1 to stay
    // in the mean.
    summary.add(analyseSampleText(names[4], "3\n0,4000\n2,3600\n4,3240,5\n", options));
    ASSERT_EQ(summary.files().size(), 5U);
    EXPECT_EQ(summary.fittedCount(), 4U);
    EXPECT_EQ(summary.failedCount(), 1U);
    const auto failed = summary.failed();
    ASSERT_EQ(failed.size(), 1U);
    EXPECT_EQ(failed[0]->name, "bad.txt");
    EXPECT_NE(failed[0]->failure->find("Ошибка 62"), std::string::npos) << *failed[0]->failure;
    // Seconds for minutes and another isotope, the farther in z first.
    const auto off = summary.offExpected();
    ASSERT_EQ(off.size(), 2U);
    // Compared as sets, since which of the two is farther off isn't fixed here; the next check
    // asks only that the order follows |z|.
    EXPECT_EQ(std::set<std::string>({off[0]->name, off[1]->name}),
              std::set<std::string>({"seconds.txt", "other.txt"}));
    EXPECT_GT(std::fabs(*off[0]->worstZ()), std::fabs(*off[1]->worstZ()));
    EXPECT_GT(std::fabs(*off[1]->worstZ()), offExpectedZ);
    // The class's mean is that of the files within 3 in z alone.
    const auto means = summary.classMeans();
    ASSERT_EQ(means.size(), 1U);
    ASSERT_TRUE(means[0].mean);
    // These are good.txt and comma.txt: a warning doesn't keep a file out of the mean, while the
    // two files off the expected value and the failed one don't enter it.
    EXPECT_EQ(means[0].mean->count, 2U);
    const auto warned = summary.warned();
    ASSERT_EQ(warned.size(), 1U);
    EXPECT_EQ(warned[0]->name, "comma.txt");
    EXPECT_EQ(warned[0]->warnings, std::vector<WarningKind>{WarningKind::itemsLeftOver});
}

TEST(BatchSummary, AFittedFileWithoutAQuoteFailsWithWhatWasSaid)
{
    BatchSummary summary;
    const FileAnalysis file = analyseSampleText("a.txt", countsOf(13.1), {});
    // The file itself was fitted; the text given with it is what makes the summary count it as
    // failed, and that text becomes its failure.
    summary.add(file, std::string("в файле «a.txt» периода полураспада для отчёта нет"));
    EXPECT_EQ(summary.fittedCount(), 0U);
    EXPECT_EQ(*summary.failed()[0]->failure, "в файле «a.txt» периода полураспада для отчёта нет");
    // Without --expect there is neither z nor a mean.
    EXPECT_TRUE(summary.classMeans().empty());
    EXPECT_TRUE(summary.withoutZ().empty());
}

TEST(BatchSummary, KeepsTheFigureOfTheMeanAgainstTheExpectedValue)
{
    AnalysisOptions options = expecting(13.1);
    // Set before the summary and the analyses take the options, so that both work with the same S.
    options.expected->errors = {0.05};
    BatchSummary summary(options);
    for (const double t : {13.0, 13.1, 13.2})
        summary.add(analyseSampleText("f.txt", countsOf(t), options));
    // A copy, so that it doesn't depend on how long the returned list lives.
    const ClassMean mean = summary.classMeans().at(0);
    ASSERT_TRUE(mean.mean);
    std::vector<double> values;
    std::vector<double> errors;
    // The mean is worked out again from what the summary kept. All three files go in, which
    // matches the summary's mean only while each lies within 3 in z of 13.1; half-lives farther
    // off would be left out there and not here.
    for (const BatchFile& file : summary.files()) {
        values.push_back(file.halfLives[0].value);
        errors.push_back(*file.halfLives[0].error);
    }
    const WeightedMean expected = *weightedMean(values, errors);
    EXPECT_EQ(mean.mean->mean, expected.mean);
    ASSERT_TRUE(mean.z);
    // The same z as for a single quote, with the error of the mean in place of the quote's sigma.
    EXPECT_NEAR(*mean.z, (expected.mean - 13.1) / std::hypot(expected.error, 0.05), 1e-12);
}

}  // namespace
}  // namespace decayfit
