// A window's table as a sample file: each cell checked by the reader itself,
// the table written as a file that --fit reads back to the same samples, and
// a file's text cut into the items the reader reads, with their lines.
#include <gtest/gtest.h>

#include <charconv>
#include <string>
#include <vector>

#include "fit/analysis/file_analysis.h"
#include "fit/run/sample_text.h"

namespace decayfit {
namespace {

struct CellCase {
    const char* name;
    const char* text;
    const char* problem;  // a part of the message, or nullptr for a number
};

void PrintTo(const CellCase& c, std::ostream* out)
{
    *out << c.name;
}

class SampleCell : public ::testing::TestWithParam<CellCase> {};

TEST_P(SampleCell, IsANumberWhereTheReaderTakesIt)
{
    const CellCase& c = GetParam();
    const std::optional<std::string> problem = sampleItemProblem(c.text);
    if (!c.problem) {
        EXPECT_FALSE(problem) << *problem;
        return;
    }
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find(c.problem), std::string::npos) << *problem;
}

INSTANTIATE_TEST_SUITE_P(
    Cells, SampleCell,
    ::testing::Values(CellCase{"whole", "1000", nullptr}, CellCase{"decimal", "0.25", nullptr},
                      CellCase{"plus_sign", "+5", nullptr}, CellCase{"exponent", "-2.5E3", nullptr},
                      // Read as 0: the fit names it, the cell is a number.
                      CellCase{"below_the_singles", "1e-50", nullptr},
                      CellCase{"empty", "", "пустая ячейка"},
                      CellCase{"letter_for_a_digit", "1O", "не число"},
                      CellCase{"two_signs", "--1", "не число"},
                      CellCase{"a_point_alone", ".", "не число"},
                      CellCase{"decimal_comma", "2,5", "запятая разделяет числа"},
                      CellCase{"two_numbers", "1 2", "пробел разделяет числа"},
                      CellCase{"beyond_the_singles", "1e39", "вне диапазона одинарной точности"}),
    [](const ::testing::TestParamInfo<CellCase>& info) { return std::string(info.param.name); });

double valueOf(const std::string& text)
{
    double value = 0;
    const char* start = text.data() + (text.front() == '+' ? 1 : 0);
    std::from_chars(start, text.data() + text.size(), value);
    return value;
}

TEST(SampleFileText, ReadsBackAsTheCellsSay)
{
    const std::vector<SampleTextPair> pairs = {
        {"0", "1000"}, {"0.5", "+710"}, {"1.0e1", "500.25"}, {"15", "3.55E2"}};
    const std::string text = sampleFileText(pairs);
    EXPECT_EQ(text, "4\n0,1000\n0.5,+710\n1.0e1,500.25\n15,3.55E2\n");
    const FileAnalysis file = analyseSampleText("t.txt", text, {});
    ASSERT_TRUE(file.fitted()) << file.error->text();
    ASSERT_EQ(file.exact->times.size(), pairs.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
        EXPECT_EQ(file.exact->times[k], valueOf(pairs[k].time)) << k;
        EXPECT_EQ(file.exact->intensities[k], valueOf(pairs[k].intensity)) << k;
    }
}

TEST(SampleFileText, GivesWhatTheSameSamplesInAnotherLayoutGive)
{
    const std::string layout = "\xEF\xBB\xBF 3 \r\n0 1000 ,\t 10,700\r\n\r\n20 , 490\r\n";
    const std::vector<SampleFileItem> items = sampleFileItems(layout, 7);
    ASSERT_EQ(items.size(), 7U);
    std::vector<SampleTextPair> pairs;
    for (std::size_t k = 1; k + 1 < items.size(); k += 2)
        pairs.push_back({items[k].text, items[k + 1].text});
    const FileAnalysis original = analyseSampleText("a.txt", layout, {});
    const FileAnalysis rewritten = analyseSampleText("a.txt", sampleFileText(pairs), {});
    ASSERT_TRUE(original.fitted()) << original.error->text();
    ASSERT_TRUE(rewritten.fitted()) << rewritten.error->text();
    EXPECT_EQ(rewritten.list.text(), original.list.text());
    EXPECT_EQ(rewritten.exact->intensities, original.exact->intensities);
    EXPECT_EQ(rewritten.quote->halfLives[0].value, original.quote->halfLives[0].value);
}

TEST(SampleFileItems, PartsTheTextAsTheReaderDoesWithTheLines)
{
    // CR LF and a lone CR each end one line; blanks and one comma end an
    // item; a second comma leaves an empty one.
    const std::vector<SampleFileItem> items =
        sampleFileItems("\xEF\xBB\xBF"
                        "3\r\n0, 1000\r10 ,,7O0\n\n  20\t5e2 ,\n",
                        100);
    const std::vector<std::pair<std::string, long long>> expected = {
        {"3", 1}, {"0", 2}, {"1000", 2}, {"10", 3}, {"", 3}, {"7O0", 3}, {"20", 5}, {"5e2", 5}};
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        EXPECT_EQ(items[k].text, expected[k].first) << k;
        EXPECT_EQ(items[k].line, expected[k].second) << k;
    }
    // The reader finds its fault at the same item: the fifth, empty.
    const FileAnalysis file = analyseSampleText("a.txt", "3\r\n0, 1000\r10 ,,7O0\n", {});
    ASSERT_FALSE(file.fitted());
    EXPECT_EQ(file.error->details().item, 5);
}

TEST(SampleFileItems, StopsAtTheLimit)
{
    EXPECT_EQ(sampleFileItems("1 2 3 4 5", 3).size(), 3U);
    EXPECT_TRUE(sampleFileItems(" \r\n\t", 3).empty());
}

}  // namespace
}  // namespace decayfit
