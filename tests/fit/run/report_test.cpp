/*
 * Checks the texts of the report around and inside its table: the heading, the two lines of the
 * fit's results, a formatted row, and the list that collects them. The first three are compared as
 * finished strings, with writeRow filling a caller's buffer and returning the length used.
 * CollectedReport is tested apart from that formatting: it is handed ready texts together with the
 * rows' values, and must give back the joined text, each row's own text and its unrounded values.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "fit/run/report.h"

using namespace decayfit;

namespace {

struct HeadingCase {
    const char* name;
    std::string heading;
    std::string expected;
};

void PrintTo(const HeadingCase& c, std::ostream* os)
{
    *os << c.name;
}

class Heading : public ::testing::TestWithParam<HeadingCase> {};

// The heading is already built when the suite's cases are listed, so a failure here concerns
// headingFor, whichever overload the case called.
TEST_P(Heading, NamesTheIsotopeOrTheFile)
{
    EXPECT_EQ(GetParam().heading, GetParam().expected);
}

// In the last case the input holds real control bytes, while the expected text has a doubled
// backslash and so spells the escape out in four visible characters: the newline becomes \x0A. The
// printable "[2J" after the escape byte stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Runs, Heading,
    ::testing::Values(HeadingCase{"barium", headingFor(Isotope::barium139),
                                  "Вычисление коэффициентов для 139 Ba"},
                      // A Latin P (U+0050), where the command's caption has a Cyrillic Р.
                      HeadingCase{"phosphorus", headingFor(Isotope::phosphorus32),
                                  "Вычисление коэффициентов для 32 \x50"},
                      HeadingCase{"file", headingFor("data/a b.txt"),
                                  "Вычисление коэффициентов для «data/a b.txt»"},
                      HeadingCase{"standard_input", headingFor(std::string_view("-")),
                                  "Вычисление коэффициентов для «-»"},
                      // A name cannot drive the terminal: its control bytes show escaped.
                      HeadingCase{"control_bytes", headingFor("a\x1B[2Jb\nc.txt"),
                                  "Вычисление коэффициентов для «a\\x1B[2Jb\\x0Ac.txt»"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReportLines, OfTheFitShowTheSinglesInFull)
{
    // In these two texts the character after "=" is a blank for the positive value and the minus
    // for the negative one.
    EXPECT_EQ(initialIntensityLine(999.9998F), "I0 = 999.9998");
    EXPECT_EQ(halfLifeLine(-0.9997877F), "T  =-0.9997877");
}

struct RowCase {
    const char* name;
    ReportRow row;
    std::string text;
};

void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << c.name;
}

class Row : public ::testing::TestWithParam<RowCase> {};

TEST_P(Row, HasItsFourFields)
{
    // The string is built from the returned length, so the buffer needs no terminating zero.
    char text[maxRowLength];
    EXPECT_EQ(std::string(text, writeRow(text, GetParam().row)), GetParam().text);
}

// The four values appear in the order of the initializer. Only the text is rounded: 999.9998 shows
// as 01000, 3999.4 as 03999, and 0.5 goes up to 00001 while 0.4 and 0.3 give 00000.
INSTANTIATE_TEST_SUITE_P(
    Rows, Row,
    ::testing::Values(RowCase{"worked_example",
                              {1, 0.0F, 1000.0F, 999.9998F},
                              "       01      00000.0        01000        01000   "},
                      // The counter and the time widen their fields when they need more digits.
                      RowCase{"hundredth",
                              {100, 99.0F, 4000.0F, 3999.4F},
                              "       100      00099.0        04000        03999   "},
                      RowCase{"negative_time_and_intensities_below_one_half",
                              {1, -12.5F, 0.4F, 0.3F},
                              "       01      -00012.5        00000        00000   "},
                      RowCase{"wide_time",
                              {2, 123456.0F, 0.5F, 12345678.0F},
                              "       02      123456.0        00001        12345678   "}),
    [](const auto& info) { return std::string(info.param.name); });

// What comes before the table does not move the rows: each row's text is
// found where it was put, whatever the lines before it.
TEST(CollectedReport, KeepsEachRowsFieldsAndPlace)
{
    for (const std::size_t linesBefore : {0U, 4U, 7U}) {
        SCOPED_TRACE(linesBefore);
        CollectedReport list;
        // Two is the number of rows appended below; the lines before the table are not counted in
        // it.
        list.reserve(2);
        std::string expected;
        for (std::size_t i = 0; i < linesBefore; ++i) {
            // Each line is one character longer than the last, so the rows start at a different
            // offset in each round.
            const std::string line = "line " + std::string(i, 'x');
            list.append(line);
            expected += line + "\n";
        }
        const ReportRow first{1, 0.0F, 1000.0F, 999.9998F};
        const ReportRow second{2, 10.0F, 500.0F, 499.99997F};
        list.appendRow(first, "row one");
        // An empty line adds a newline to the text but no entry to rows(), so a row's index is not
        // its line number.
        list.append("");
        list.appendRow(second, "row two, longer");
        expected += "row one\n\nrow two, longer\n";

        EXPECT_EQ(list.text(), expected);
        // Guards the indexing below. The texts that textOf gives carry no newline, though text()
        // ends each line with one.
        ASSERT_EQ(list.rows().size(), 2U);
        EXPECT_EQ(list.textOf(list.rows()[0]), "row one");
        EXPECT_EQ(list.textOf(list.rows()[1]), "row two, longer");
        // The row texts are not the formatted fields, so these values can only come from the
        // stored row, at full single precision.
        EXPECT_EQ(list.rows()[0].fields.measured, first.measured);
        EXPECT_EQ(list.rows()[1].fields.number, 2);
        EXPECT_EQ(list.rows()[1].fields.fitted, second.fitted);
    }
}

}  // namespace
