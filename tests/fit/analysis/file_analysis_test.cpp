// One file's analysis: what it holds of a fitted file, what a failed one
// keeps, and that samples in memory are analysed as a file of the same bytes.
#include <gtest/gtest.h>

#include <string>

#include "fit/analysis/file_analysis.h"
#include "tests/support/scratch_folder.h"

namespace decayfit {
namespace {

const std::string counts = "5\n0,1000\n10,708\n20,499\n30,356\n40,250\n";

TEST(FileAnalysis, HoldsTheTableTheStatisticsAndTheModelsAskedFor)
{
    const testing::ScratchFolder folder;
    AnalysisOptions options;
    options.counting.background = 3.0;
    const FileAnalysis file = analyseFile(folder.write("a.txt", counts), options, true);
    ASSERT_TRUE(file.fitted()) << file.error->text();
    EXPECT_EQ(file.list.rows().size(), 5U);
    EXPECT_EQ(file.times.size(), 5U);
    EXPECT_TRUE(file.statistics->poisson);
    ASSERT_TRUE(file.counting);
    EXPECT_EQ(file.counting->model.shape.background, BackgroundKind::fixed);
    // The report's bytes: Windows-1251 and CR LF, the header, five rows, an empty line.
    EXPECT_EQ(std::count(file.reportBytes.begin(), file.reportBytes.end(), '\n'), 7);
    EXPECT_NE(file.reportBytes.find("\r\n"), std::string::npos);
    EXPECT_TRUE(file.warnings.empty());
}

TEST(FileAnalysis, SamplesInMemoryAreAnalysedAsAFileOfTheSameBytes)
{
    const testing::ScratchFolder folder;
    const FileAnalysis onDisk = analyseFile(folder.write("a.txt", counts), {}, false);
    const FileAnalysis inMemory = analyseSampleText("a.txt", counts, {});
    ASSERT_TRUE(onDisk.fitted());
    ASSERT_TRUE(inMemory.fitted());
    EXPECT_EQ(inMemory.list.text(), onDisk.list.text());
    EXPECT_EQ(inMemory.statistics->poisson->halfLife, onDisk.statistics->poisson->halfLife);
}

TEST(FileAnalysis, WarnsOfItemsAfterTheLastPairAndStillFits)
{
    // A decimal comma: "2,5" is two items, so the pairs shift.
    const FileAnalysis file = analyseSampleText("comma.txt", "2\n0,100\n1,50,5\n", {});
    ASSERT_TRUE(file.fitted());
    ASSERT_EQ(file.warnings.size(), 1U);
    EXPECT_EQ(file.warnings[0].kind, WarningKind::itemsLeftOver);
    EXPECT_NE(file.warnings[0].text.find("«comma.txt»"), std::string::npos)
        << file.warnings[0].text;
}

TEST(FileAnalysis, AFailedFileKeepsItsErrorInTheWordsOfTheModels)
{
    AnalysisOptions options;
    options.counting.background = 1000.0;
    const FileAnalysis file = analyseSampleText("high.txt", counts, options);
    ASSERT_FALSE(file.fitted());
    const std::string text = file.error->text();
    EXPECT_NE(text.find("«high.txt»"), std::string::npos) << text;
    EXPECT_NE(text.find("не ниже ни одного отсчёта"), std::string::npos) << text;
}

}  // namespace
}  // namespace decayfit
