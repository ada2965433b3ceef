// The text view in the parts a window shows apart: the quote's line, its
// warnings, and the details between the table and the quote.
#include <gtest/gtest.h>

#include <string>

#include "fit/analysis/file_analysis.h"
#include "fit/output/result_text_parts.h"
#include "fit/output/result_views.h"

namespace decayfit {
namespace {

const std::string counts = "5\n0,1000\n10,708\n20,499\n30,356\n40,250\n";

std::string textOf(const FileAnalysis& file)
{
    std::string text;
    writeResultText(file, [&text](std::string_view piece) { text += piece; });
    return text;
}

TEST(ResultTextParts, AreTheTextsLinesAfterTheTable)
{
    AnalysisOptions options;
    options.timeUnit = "мин";
    const FileAnalysis file = analyseSampleText("a.txt", counts, options);
    ASSERT_TRUE(file.fitted());
    const ResultTextParts parts = resultTextParts(file);
    EXPECT_EQ(parts.quote.rfind("T = ", 0), 0U) << parts.quote;
    EXPECT_NE(parts.quote.find(" мин (95 %: от "), std::string::npos) << parts.quote;
    EXPECT_NE(parts.quote.find("пуассоновская подгонка)"), std::string::npos) << parts.quote;
    EXPECT_EQ(parts.quote.find('\n'), std::string::npos);
    EXPECT_EQ(parts.details.rfind("Статистика в двойной точности", 0), 0U) << parts.details;
    EXPECT_NE(parts.details.find("χ² Пирсона"), std::string::npos);
    EXPECT_EQ(parts.details.find(file.list.textOf(file.list.rows()[0])), std::string::npos)
        << "the table is not among the details";
    // Nothing of the text is lost but the heading, the table and the quote's first words.
    const std::string text = textOf(file);
    EXPECT_NE(text.find(parts.details + "для отчёта: " + parts.quote + "\n"), std::string::npos);
    EXPECT_TRUE(parts.warnings.empty());
}

TEST(ResultTextParts, CarryTheQuotesWarningsAndTheFiles)
{
    AnalysisOptions options;
    options.counting.fitBackground = true;
    // Items after the last pair warn of the file; the background the counts
    // never reach warns of the quote.
    const FileAnalysis file = analyseSampleText("a.txt", counts + "7\n", options);
    ASSERT_TRUE(file.fitted());
    const ResultTextParts parts = resultTextParts(file);
    ASSERT_GE(parts.warnings.size(), 1U);
    EXPECT_NE(parts.warnings.back().find("после 5-й пары"), std::string::npos)
        << parts.warnings.back();
    for (const std::string& warning : parts.warnings)
        EXPECT_EQ(warning.find('\n'), std::string::npos) << warning;
}

}  // namespace
}  // namespace decayfit
