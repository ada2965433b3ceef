// The views of a batch: a file's warnings in one list, the expected value in
// the file's document and CSV, the summary in text and JSON, and the
// summary's picture with its axis and order.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "fit/analysis/path_hints.h"
#include "fit/output/expected_text.h"
#include "fit/output/file_warnings.h"
#include "fit/output/result_schema.h"
#include "fit/output/result_views.h"
#include "fit/output/summary_plot_view.h"
#include "fit/output/summary_view.h"

namespace decayfit {
namespace {

// Noise-free counts of a pure decay at the times 0, 2, 4 and on, led by the line with the number
// of samples. With a half-life of 13.1 and the default start the first rows are 0,4000 and 2,3598,
// since 4000·2^(-2/13.1) is 3598.3. The division is done in floating point because halfLife is a
// double.
std::string countsOf(double halfLife, int samples = 12, double start = 4000.0)
{
    std::ostringstream text;
    text << samples << "\n";
    for (int k = 0; k < samples; ++k)
        text << k * 2 << "," << std::lround(start * std::exp2(-k * 2 / halfLife)) << "\n";
    return text.str();
}

// Counts over a background the plain law cannot describe: a poor fit.
std::string poorFitCounts()
{
    std::ostringstream text;
    text << "30\n";
    // The half-life is 20 and the times run from 0 to 87, so the constant 400 ends up larger than
    // the decaying part. Row k = 20, at time 60, is 6000/8 + 400 = 1150.
    for (int k = 0; k < 30; ++k)
        text << 3 * k << "," << std::lround(6000 * std::exp2(-3.0 * k / 20) + 400) << "\n";
    return text.str();
}

// Takes the expected half-lives in order, T and then T2. The second list is left empty, and the
// document of such a file shows T_error as 0.0.
AnalysisOptions expecting(std::vector<double> values)
{
    AnalysisOptions options;
    options.expected = checkedExpected({std::move(values), {}});
    return options;
}

// The item 5 after the 30 full pairs gives items_left_over, and the constant under the decay gives
// poor_fit. The sample's warning has to come first, in the list and in the document alike.
TEST(FileWarnings, AreTheSamplesThenTheQuotesEachOnce)
{
    // Shifted pairs (a decimal comma) whose fit is poor.
    const FileAnalysis file = analyseSampleText("p.txt", poorFitCounts() + "5\n", {});
    ASSERT_TRUE(file.fitted());
    const auto warnings = fileWarnings(file);
    // Fatal, because both entries are indexed below.
    ASSERT_EQ(warnings.size(), 2U);
    EXPECT_EQ(warnings[0].words.name, "items_left_over");
    EXPECT_EQ(warnings[1].words.name, "poor_fit");
    // Standard error names the file for the quote's too.
    EXPECT_EQ(warningMessage(file, warnings[1]).rfind("в файле «p.txt»: закон плохо", 0), 0U);
    // The sample's warning goes out with its text unchanged; only the quote's gets the file's name
    // put before it.
    EXPECT_EQ(warningMessage(file, warnings[0]), warnings[0].text);
    // The text has each once, under the quote.
    std::string text;
    writeResultText(file, [&](std::string_view piece) { text += piece; });
    const std::size_t quote = text.find("для отчёта: ");
    ASSERT_NE(quote, std::string::npos);
    for (const ShownWarning& warning : warnings) {
        const std::size_t at = text.find(warning.text);
        EXPECT_GT(at, quote) << warning.text;
        EXPECT_EQ(text.find(warning.text, at + 1), std::string::npos) << warning.text;
    }
    const ResultJson document = resultDocument(file, false);
    // The kinds and the texts run in parallel: index 1 is the quote's warning in both members.
    EXPECT_EQ(document.at("warning_kinds"),
              ResultJson::parse(R"(["items_left_over", "poor_fit"])"));
    EXPECT_EQ(document.at("warnings").at(1), warnings[1].text);
}

// The fit gives z only where the quoted half-life has an error, so the test needs a fitted file
// before it reads halfLives[0] and its error.
TEST(ExpectedFigures, StandInTheDocumentAndCsvOfOneOrTwoHalfLives)
{
    const FileAnalysis file = analyseSampleText("a.txt", countsOf(13.1), expecting({13.1}));
    ASSERT_TRUE(file.fitted());
    const ResultJson document = resultDocument(file, false);
    EXPECT_EQ(document.at("expected").at("T"), 13.1);
    EXPECT_EQ(document.at("expected").at("T_error"), 0.0);
    EXPECT_FALSE(document.at("expected").contains("T2"));
    const double z = document.at("expected").at("z").get<double>();
    const QuotedHalfLife& t = file.quote->halfLives[0];
    // The expected value has no error of its own here, so the difference is divided by the fit's
    // error alone.
    EXPECT_NEAR(z, (t.value - 13.1) / *t.error, 1e-12);
    EXPECT_EQ(expectedLine(file), "от ожидаемого 13.1: z = " + zText(z) + "\n");
    // Without --expect the member is not there, and neither are the columns.
    EXPECT_FALSE(
        resultDocument(analyseSampleText("a.txt", countsOf(13.1), {}), false).contains("expected"));
    // Each name is followed by a comma, so a search for ",z," finds a whole column name and not
    // the start of z2.
    const auto names = [](const std::vector<CsvColumn>& columns) {
        std::string joined;
        for (const CsvColumn& column : columns)
            joined += std::string(column.name) + ",";
        return joined;
    };
    EXPECT_EQ(names(csvColumns(false)).find(",z,"), std::string::npos);
    // The second argument is the number of expected half-lives: with 1 the columns end at z, with
    // 2 those of T2 are there as well.
    EXPECT_NE(names(csvColumns(false, 1)).find("expected_T,expected_T_error,z,"),
              std::string::npos);
    EXPECT_EQ(names(csvColumns(false, 1)).find("z2"), std::string::npos);
    EXPECT_NE(names(csvColumns(false, 2)).find("expected_T2,expected_T2_error,z2,"),
              std::string::npos);
}

// The minus is the typographic sign, not the ASCII hyphen, and a positive z carries a plus. A
// value that rounds to zero, such as -0.04, loses its sign.
TEST(ExpectedFigures, ZTextHasTheMinusSignAndOneDecimal)
{
    EXPECT_EQ(zText(-0.44), "−0.4");
    EXPECT_EQ(zText(2.06), "+2.1");
    EXPECT_EQ(zText(-0.04), "0.0");
    EXPECT_EQ(zText(24.95), "+24.9");  // 24.95 is a little below in binary
}

BatchSummary classOf(const AnalysisOptions& options)
{
    BatchSummary summary(options);
    for (int k = 0; k < 6; ++k)
        summary.add(analyseSampleText("s" + std::to_string(k) + ".txt", countsOf(13.0 + 0.04 * k),
                                      options));
    // The half-life is 786 while the times stop at 22, so the counts fall only from 40000 to about
    // 39231. The high start keeps that fall of 769 well above the Poisson spread of 200; from 4000
    // it would be 77 against 63.
    summary.add(analyseSampleText("seconds.txt", countsOf(13.1 * 60, 12, 40000), options));
    summary.add(analyseSampleText("empty.txt", "", options));
    summary.add(analyseSampleText("comma.txt", countsOf(13.1) + "7\n", options));
    return summary;
}

// The mean leaves out seconds.txt for its large z but keeps comma.txt, as a warning alone does not
// exclude a file: 8 fitted less 1 gives 7 values and 6 degrees of freedom.
TEST(SummaryView, TextSaysTheCountsTheFailedTheFarAndTheMean)
{
    const BatchSummary summary = classOf(expecting({13.1}));
    std::string text;
    writeSummaryText(summary, [&](std::string_view piece) { text += piece; });
    EXPECT_EQ(text.rfind("Итог: файлов 9, подогнано 8, не подогнано 1\n", 0), 0U) << text;
    EXPECT_NE(text.find("не подогнаны (1):\n  Ошибка 62: "), std::string::npos) << text;
    EXPECT_NE(text.find("«empty.txt»"), std::string::npos) << text;
    EXPECT_NE(text.find("дальше 3 σ от ожидаемого (1), от худшего:\n    «seconds.txt»: T = "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("среднее взвешенное по файлам с |z| ≤ 3 (7): T = "), std::string::npos)
        << text;
    EXPECT_NE(text.find("(6 степеней свободы)"), std::string::npos) << text;
    EXPECT_NE(text.find("с предупреждениями (1):\n  «comma.txt»: лишние элементы"),
              std::string::npos)
        << text;
}

TEST(SummaryView, JsonHasTheSameInItsMembers)
{
    const BatchSummary summary = classOf(expecting({13.1}));
    const ResultJson document = summaryDocument(summary);
    EXPECT_EQ(document.at("given"), 9);
    EXPECT_EQ(document.at("fitted"), 8);
    EXPECT_EQ(document.at("failed"), 1);
    EXPECT_EQ(document.at("failed_files").at(0).at("file"), "empty.txt");
    EXPECT_EQ(document.at("off_expected").size(), 1U);
    EXPECT_EQ(document.at("off_expected").at(0).at("file"), "seconds.txt");
    EXPECT_GT(document.at("off_expected").at(0).at("z").get<double>(), 3.0);
    const ResultJson& mean = document.at("class_means").at(0);
    EXPECT_EQ(mean.at("count"), 7);
    EXPECT_EQ(mean.at("dof"), 6);
    EXPECT_EQ(document.at("warned_files").at(0).at("warning_kinds").at(0), "items_left_over");
    EXPECT_EQ(document.at("expected_half_lives").at(0).at("T"), 13.1);
    // Every member is one the manual pages are held to.
    std::set<std::string> described;
    // One set of names serves the top level and the members of a mean. The check runs one way: a
    // member without a description fails, while a description whose member is absent here does
    // not.
    for (const FieldDescription& field : summaryFields())
        described.emplace(field.name);
    for (const auto& [name, value] : document.items())
        EXPECT_TRUE(described.count(name)) << name;
    for (const auto& [name, value] : mean.items())
        EXPECT_TRUE(described.count(name)) << name;
}

// Rows are made for fitted files only, in the order given. The empty file was added eighth but
// goes to plot.failed, so seconds.txt is row 6 and comma.txt is row 7.
TEST(SummaryPlotView, TheAxisIsTheBulksAndAFarFileStandsAtItsEdge)
{
    const BatchSummary summary = classOf(expecting({13.1}));
    const SummaryPlot plot = summaryPlotOf(summary, SummarySort::given, "");
    ASSERT_EQ(plot.panels.size(), 1U);
    const SummaryPlot::Panel& panel = plot.panels[0];
    EXPECT_EQ(panel.expected, 13.1);
    // Seconds for minutes would squeeze the class to a few pixels.
    EXPECT_LT(panel.high, 20.0);
    EXPECT_LT(panel.low, 13.0);
    ASSERT_EQ(plot.rows.size(), 8U);
    EXPECT_EQ(plot.rows[6].label, "seconds.txt");
    EXPECT_TRUE(plot.rows[6].off);
    // The mark keeps its real value, near 786, although the axis ends below 20; it is not cut down
    // to the edge in the data.
    EXPECT_GT(*plot.rows[6].marks[0].value, panel.high);
    EXPECT_TRUE(plot.rows[7].warned);
    ASSERT_EQ(plot.failed.size(), 1U);
    EXPECT_NE(plot.failed[0].find("«empty.txt»"), std::string::npos);
    EXPECT_NE(plot.subtitle.find("подогнано 8 из 9"), std::string::npos) << plot.subtitle;
}

TEST(SummaryPlotView, SortedByZFromTheLowestWithTheFilesWithoutZLast)
{
    AnalysisOptions options = expecting({13.1});
    BatchSummary summary(options);
    // Added neither rising nor falling, so the order given cannot pass for the sorted one.
    for (const double t : {13.3, 12.9, 13.1})
        summary.add(analyseSampleText("t" + std::to_string(t) + ".txt", countsOf(t), options));
    // Two samples of no counts: the line has no sigma, so no z.
    summary.add(analyseSampleText("two.txt", "2\n0,1000.5\n13.1,500.25\n", options));
    const SummaryPlot plot = summaryPlotOf(summary, SummarySort::z, "Класс 9А");
    EXPECT_EQ(plot.title, "Класс 9А");
    ASSERT_EQ(plot.rows.size(), 4U);
    // Stops before row 3, whose z is empty and must not be dereferenced.
    for (std::size_t k = 1; k < 3; ++k)
        EXPECT_LT(*plot.rows[k - 1].marks[0].z, *plot.rows[k].marks[0].z);
    EXPECT_EQ(plot.rows[3].label, "two.txt");
    EXPECT_EQ(plot.rows[3].zText, "—");
}

// The counts come from a single decay, far from both expected values; what matters is that one
// file gives one row with a mark for each panel.
TEST(SummaryPlotView, TwoHalfLivesAreTwoPanels)
{
    AnalysisOptions options = expecting({24.6, 142.0});
    options.counting.components = ComponentCount::two;
    BatchSummary summary(options);
    summary.add(analyseSampleText("a.txt", countsOf(13.1), options));
    const SummaryPlot plot = summaryPlotOf(summary, SummarySort::given, "");
    ASSERT_EQ(plot.panels.size(), 2U);
    EXPECT_EQ(plot.panels[1].title, "T2");
    EXPECT_EQ(plot.panels[1].expected, 142.0);
    ASSERT_EQ(plot.rows.size(), 1U);
    EXPECT_EQ(plot.rows[0].marks.size(), 2U);
}

TEST(PathHints, ABackslashedNameNotFoundIsToldAboutSlashes)
{
    // The error is built by hand, so no file is looked for. The hint is made from the path passed
    // beside it, which is why the second call can advise «./a.txt» though the error names another
    // file.
    const RunTimeError missing(ErrorCode::FileNotFound,
                               ErrorDetails().inFile("C:\\lab\\a.txt").inFolder("/home/s"));
    const std::string text = withPathHint(missing, "C:\\lab\\a.txt").text();
    EXPECT_NE(text.find("пути здесь пишутся через «/»"), std::string::npos) << text;
    EXPECT_NE(text.find("«C:/lab/a.txt»"), std::string::npos) << text;
    EXPECT_NE(text.find("дисков вроде «C:» здесь нет"), std::string::npos) << text;
    const std::string dot = withPathHint(missing, ".\\a.txt").text();
    EXPECT_NE(dot.find("«./a.txt»"), std::string::npos) << dot;
    EXPECT_EQ(dot.find("дисков"), std::string::npos) << dot;
    // No backslash, or another error: as it was.
    EXPECT_EQ(withPathHint(missing, "a.txt").text(), missing.text());
    const RunTimeError notANumber(ErrorCode::TypeMismatch, ErrorDetails().inFile("a\\b.txt"));
    EXPECT_EQ(withPathHint(notANumber, "a\\b.txt").text(), notANumber.text());
}

}  // namespace
}  // namespace decayfit
