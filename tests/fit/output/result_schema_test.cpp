// The result's schema: CSV's columns name figures the document has, the
// views agree with it, and the manual pages list every field.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "fit/analysis/file_analysis.h"
#include "fit/output/result_schema.h"
#include "fit/output/result_views.h"
#include "fit/output/summary_view.h"
#include "tests/support/scratch_folder.h"

namespace decayfit {
namespace {

// Gathers the names without their place in the document, so a lookup shows that a name exists
// somewhere, not that it stands under the right parent.
std::set<std::string> memberNames()
{
    std::set<std::string> names;
    for (const FieldDescription& field : resultFields())
        names.emplace(field.name);
    return names;
}

// Counts of two components over a background: every part of the models is there.
std::string twoComponentsFile()
{
    std::ostringstream text;
    // The first line states the number of samples and must agree with the loop below.
    text << "40\n";
    for (int k = 0; k < 40; ++k) {
        const double t = 5.0 * k;
        // The cast drops the fraction to give whole counts: t = 0 gives 2000 + 300 + 20 = 2320,
        // and t = 60 gives 62.5 + 188.99 + 20, written as 271.
        text << t << ","
             << static_cast<long>(2000 * std::exp2(-t / 12) + 300 * std::exp2(-t / 90) + 20)
             << "\n";
    }
    return text.str();
}

// The samples go through a real file, so the folder must live until the analysis returns; each
// test keeps it as a local.
FileAnalysis analysed(const testing::ScratchFolder& folder, const std::string& bytes,
                      const AnalysisOptions& options)
{
    return analyseFile(folder.write("samples.txt", bytes), options, false);
}

TEST(ResultSchema, EveryCsvColumnNamesAFigureOfTheDocument)
{
    const std::set<std::string> names = memberNames();
    for (const CsvColumn& column : csvColumns(true, 2)) {
        std::string figure(column.figure);
        ASSERT_EQ(figure.front(), '/') << column.name;
        // Dropping the leading slash keeps the first token from being empty. In
        // /counting_models/model/estimates/1/T the 1 passes as an array index, and the other four
        // tokens must be known names.
        std::istringstream tokens(figure.substr(1));
        for (std::string token; std::getline(tokens, token, '/');) {
            const bool index = token.find_first_not_of("0123456789") == std::string::npos;
            EXPECT_TRUE(index || names.count(token)) << column.name << ": " << token;
        }
    }
}

TEST(ResultSchema, ColumnsOfAModelRunHaveTheirFiguresAndTheirCsvFields)
{
    const testing::ScratchFolder folder;
    AnalysisOptions options;
    options.counting.components = ComponentCount::two;
    options.counting.fitBackground = true;
    const FileAnalysis file = analysed(folder, twoComponentsFile(), options);
    // The error's text is read only when the assertion fails, which is when there is an error to
    // read.
    ASSERT_TRUE(file.fitted()) << file.error->text();
    // A fallback to one component would leave no second estimate, so this stops the test before
    // the paths below fail for that reason.
    ASSERT_EQ(file.counting->model.shape.components, ComponentCount::two);
    const ResultJson document = resultDocument(file, false);
    // What a two-component fit with a free background must give.
    for (const char* present :
         {"/counting_models/model/estimates/1/T", "/counting_models/model/correlation/1/3",
          "/counting_models/model/background_error", "/poisson_maximum_likelihood/p_value"})
        EXPECT_TRUE(document.contains(ResultJson::json_pointer(present))) << present;
    // One view writes both the header and the row, so the two counts compared below come from the
    // same settings.
    const auto view = makeResultView(OutputFormat::csv, true);
    std::string header;
    view->head([&](std::string_view text) { header += text; });
    std::string row;
    view->file(file, [&](std::string_view text) { row += text; });
    // The separators outside quoted fields.
    const auto commas = [](const std::string& line) {
        long count = 0;
        bool quoted = false;
        for (const char c : line) {
            // Each quote mark flips the state, and a doubled quote inside a field flips it twice
            // and so changes nothing. In "a,b",1 only the second comma counts.
            quoted = quoted != (c == '"');
            count += !quoted && c == ',' ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(commas(header), commas(row)) << row;
    // n columns are parted by n - 1 commas, hence the 1 added.
    EXPECT_EQ(commas(header) + 1, static_cast<long>(csvColumns(true).size()));
}

TEST(ResultSchema, AFailedFileHasItsNameAndItsErrorAlone)
{
    const testing::ScratchFolder folder;
    // The file is never written to the folder, so the analysis fails on opening it.
    const FileAnalysis file = analyseFile(folder.file("missing.txt"), {}, false);
    ASSERT_FALSE(file.fitted());
    const ResultJson document = resultDocument(file, true);
    EXPECT_EQ(document.size(), 2U);
    EXPECT_EQ(document.at("error").at("number"), 53);
    // The message as the other outputs give it: with its number.
    EXPECT_EQ(document.at("error").at("message"), file.error->text());
    std::string row;
    makeResultView(OutputFormat::csv, false)->file(file, [&](std::string_view text) {
        row += text;
    });
    // The commas on both sides show that the number fills a field of its own and is not merely
    // part of the message.
    EXPECT_NE(row.find(",53,"), std::string::npos) << row;
}

TEST(ResultSchema, UndefinedFiguresAreNullNeverANumber)
{
    const testing::ScratchFolder folder;
    // Two samples: no residual degrees of freedom.
    const FileAnalysis file = analysed(folder, "2\n0,1000\n10,500\n", {});
    ASSERT_TRUE(file.fitted());
    const ResultJson document = resultDocument(file, false);
    // at() throws on a missing key, so these lines demand that the member is there and null, not
    // left out.
    EXPECT_TRUE(document.at("least_squares_on_ln_y").at("R2").is_null());
    EXPECT_TRUE(document.at("least_squares_on_ln_y").at("T_error").is_null());
    EXPECT_EQ(document.at("least_squares_on_ln_y").at("T_95").at("kind"), "undefined");
    // Models that were not asked for are left out altogether, unlike undefined figures.
    EXPECT_FALSE(document.contains("counting_models"));
}

// A path that cannot be opened gives an empty string, which the page test refuses before it
// searches for names.
std::string fileText(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The manual pages list the figures by name; roff writes "-" as "\-".
class ManualPage : public ::testing::TestWithParam<const char*> {};

TEST_P(ManualPage, NamesEveryCsvColumnAndEveryMember)
{
    const std::string page = fileText(GetParam());
    ASSERT_FALSE(page.empty()) << GetParam();
    // This is a plain substring search over the page's source, so a name also counts as found when
    // it stands inside a longer word.
    for (const CsvColumn& column : csvColumns(true, 2))
        EXPECT_NE(page.find(std::string(column.name)), std::string::npos) << column.name;
    for (const std::string& name : memberNames())
        EXPECT_NE(page.find(name), std::string::npos) << name;
    for (const FieldDescription& field : summaryFields())
        EXPECT_NE(page.find(std::string(field.name)), std::string::npos) << field.name;
}

// The test names go by position, so the English page must stay first in the list of values.
INSTANTIATE_TEST_SUITE_P(Languages, ManualPage,
                         ::testing::Values(DECAYFIT_MANUAL_PAGE_EN, DECAYFIT_MANUAL_PAGE_RU),
                         [](const auto& info) { return info.index == 0 ? "english" : "russian"; });

}  // namespace
}  // namespace decayfit
