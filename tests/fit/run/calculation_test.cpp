/*
 * Runs the whole calculation, from the bytes of a sample file to the lines of the list, the fitted
 * values and the bytes of the report, and compares each with exact expectations. Most tests feed
 * an input channel from memory and collect the output in a RecordingList and a SinkRecord; two use
 * real files to show that the report is on disk while its channel is still open. The parameterized
 * suites cover the fields of the rows, equivalent layouts of the input, and failures with what was
 * put out before them. The list gets a title, I0, T, a header, the rows and an empty line, while
 * the report has only the header, the rows and the empty line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fit/numerics/decay_model.h"
#include "fit/run/calculation.h"
#include "fit/run/report.h"
#include "runtime/run_time_error.h"
#include "tests/support/memory_streams.h"
#include "tests/support/recording_list.h"
#include "tests/support/run_time_error_of.h"
#include "tests/support/scratch_folder.h"

using namespace decayfit;
using decayfit::testing::bytesOnDisk;
using decayfit::testing::inputFromBytes;
using decayfit::testing::outputToMemory;
using decayfit::testing::RecordingList;
using decayfit::testing::ScratchFolder;
using decayfit::testing::SinkRecord;

namespace {

// The header lines as Windows-1251 bytes: Y, then Cyrillic э (0xFD) or р (0xF0).
const std::string fileHeaderBytes = "      N             X          Y\xFD            Y\xF0";

// What one run leaves behind, copied out so that it can be examined after the channels are gone.
struct RunResult {
    RecordingList list;
    FitResults results;
    std::string report;  // bytes handed to the report channel
};

// Runs the calculation on bytes in memory. A RunTimeError is not caught here, so a caller that
// expects one has to catch it.
RunResult runOnBytes(const std::string& sampleFile)
{
    RunResult run;
    // Declared before the channel that writes into it, so it is destroyed after it.
    SinkRecord record;
    InputChannel in = inputFromBytes("input_ba.txt", sampleFile);
    OutputChannel out = outputToMemory("res.txt", record);
    runCalculation(in, out, run.list, run.results);
    // Copied while the channel is still open: the bytes have to be handed over by the run itself,
    // not by the closing of the channel.
    run.report = record.bytes;
    return run;
}

// The counts halve in 10, yet T is 9.997878, because the law in the title has 0.693 where ln 2 is
// 0.693147: 10·0.693/0.693147 is about 9.99788. The last line is empty and closes the block, so n
// samples give n + 5 lines.
const std::vector<std::string> workedExampleList = {
    "y=I0*EXP(-0.693*x/t) ",
    "I0 = 999.9998",
    "T  = 9.997878",
    "      N            X             Yэ               Yр",
    "       01      00000.0        01000        01000   ",
    "       02      00010.0        00500        00500   ",
    "",
};

// The rows are the same text as in the list, but the header has its own spacing, lines end in CR
// LF, and the title, I0 and T are absent.
const std::string workedExampleReport = fileHeaderBytes + "\r\n"
    + "       01      00000.0        01000        01000   \r\n"
    + "       02      00010.0        00500        00500   \r\n" + "\r\n";

TEST(RunCalculation, WorkedExampleThroughRealFiles)
{
    // Stands first so that it outlives the channels opened in it.
    const ScratchFolder folder;
    RecordingList list;
    FitResults results;
    OutputChannel report(folder.file("res.txt"));
    InputChannel samples(folder.write("input_ba.txt", "2\n0,1000\n10,500\n"));
    runCalculation(samples, report, list, results);

    EXPECT_EQ(list.lines, workedExampleList);
    EXPECT_EQ(results.initialIntensity, 999.9998F);
    EXPECT_EQ(results.halfLife, 9.997878F);
    // On disk already, with the channel still open: a kill now loses nothing.
    EXPECT_EQ(bytesOnDisk(folder.file("res.txt")), workedExampleReport);
}

// The columns are counted on UTF-32 copies, since a Cyrillic letter takes two bytes in UTF-8 and
// would shift byte positions. The copies are typed out separately, so a change to a header has to
// be made in both. find counts from 0: 19 is column 20.
TEST(RunCalculation, HeadersHaveTheirColumns)
{
    // Letters of the list header at columns 7, 20, 34-35, 51-52; of the file
    // header at 7, 21, 32-33, 46-47 (counting characters, first column 1).
    const std::u32string list = U"      N            X             Yэ               Yр";
    const std::u32string file = U"      N             X          Yэ            Yр";
    EXPECT_EQ(listTableHeader, "      N            X             Yэ               Yр");
    EXPECT_EQ(fileTableHeader, "      N             X          Yэ            Yр");
    EXPECT_EQ(list.size(), 52U);
    EXPECT_EQ(file.size(), 47U);
    EXPECT_EQ(list.find(U'X'), 19U);
    EXPECT_EQ(list.find(U"Yр"), 50U);
    EXPECT_EQ(file.find(U'X'), 20U);
    EXPECT_EQ(file.find(U"Yр"), 45U);
}

// The list and the report channel are shared by both runs and grow, while results is overwritten.
// Two samples give 7 lines and three give 8, so the second block starts at index 7 and its T is at
// index 9.
TEST(RunCalculation, TwoRunsAppendTwoBlocksAndTwoTables)
{
    RecordingList list;
    FitResults results;
    SinkRecord record;
    OutputChannel report = outputToMemory("res.txt", record);
    InputChannel first = inputFromBytes("input_ba.txt", "2\n0,1000\n10,500\n");
    runCalculation(first, report, list, results);
    InputChannel second = inputFromBytes("input_p.txt", "3\n0,1\n1,2\n2,4\n");
    runCalculation(second, report, list, results);

    ASSERT_EQ(list.lines.size(), 7U + 8U);
    EXPECT_EQ(std::vector<std::string>(list.lines.begin(), list.lines.begin() + 7),
              workedExampleList);
    EXPECT_EQ(list.lines[7], "y=I0*EXP(-0.693*x/t) ");
    EXPECT_EQ(list.lines[9], "T  =-0.9997877");
    EXPECT_EQ(results.halfLife, -0.9997877F);  // the second run's
    EXPECT_EQ(record.bytes.substr(0, workedExampleReport.size()), workedExampleReport);
    EXPECT_EQ(record.bytes.substr(workedExampleReport.size()),
              fileHeaderBytes + "\r\n" + "       01      00000.0        00001        00001   \r\n"
                  + "       02      00001.0        00002        00002   \r\n"
                  + "       03      00002.0        00004        00004   \r\n" + "\r\n");
}

// Each row reaches the list with its fields: its number, the sample as read
// and the model's value at its time, and its text is the line it adds.
struct RowsCase {
    const char* name;
    std::string file;
    std::vector<std::pair<float, float>> samples;  // time, intensity
    std::size_t rowsHandedOver;                    // fewer when the model fails at a row
};

// GoogleTest finds this overload by the argument's type and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const RowsCase& c, std::ostream* os)
{
    *os << c.name;
}

class RowsHandedOver : public ::testing::TestWithParam<RowsCase> {};

// Checks the structured rows against the input and against the text lines, so that the two ways a
// row reaches the list cannot drift apart.
TEST_P(RowsHandedOver, CarryTheirFieldsAndText)
{
    const RowsCase& c = GetParam();
    RecordingList list;
    FitResults results;
    SinkRecord record;
    InputChannel in = inputFromBytes("input_ba.txt", c.file);
    OutputChannel out = outputToMemory("res.txt", record);
    try {
        runCalculation(in, out, list, results);
    } catch (const RunTimeError&) {
        // An error is accepted only in a case that expects fewer rows than samples; in the others
        // it ends the test here.
        ASSERT_LT(c.rowsHandedOver, c.samples.size()) << "only a model error may end this run";
    }
    ASSERT_EQ(list.rows.size(), c.rowsHandedOver);
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        const RecordingList::Row& row = list.rows[i];
        EXPECT_EQ(row.line, 4 + i);  // after the title, I0, T and the header
        EXPECT_EQ(row.fields.number, static_cast<int>(i + 1));
        EXPECT_EQ(row.fields.time, c.samples[i].first);
        EXPECT_EQ(row.fields.measured, c.samples[i].second);
        // Exact equality of floats is meant: the same function with the same results has to give
        // the same value.
        EXPECT_EQ(row.fields.fitted, decayLaw(c.samples[i].first, results));
        char text[maxRowLength];
        ASSERT_LT(row.line, list.lines.size());
        // writeRow returns the length of the text it put into the buffer. It runs before the
        // string is constructed, as it is one of the arguments, so the buffer is filled by the
        // time it is copied.
        EXPECT_EQ(list.lines[row.line], std::string(text, writeRow(text, row.fields)));
    }
}

// In the last case the middle intensity is the largest finite single, so the fitted law needs to
// come out only slightly higher at time 200 to overflow. Row 1 is handed over by then and row 3 is
// never reached.
INSTANTIATE_TEST_SUITE_P(
    Files, RowsHandedOver,
    ::testing::Values(
        RowsCase{"worked_example", "2\n0,1000\n10,500\n", {{0.0F, 1000.0F}, {10.0F, 500.0F}}, 2},
        RowsCase{"growing", "3\n0,1\n1,2\n2,4\n", {{0.0F, 1.0F}, {1.0F, 2.0F}, {2.0F, 4.0F}}, 3},
        RowsCase{"fractions_and_a_negative_time",
                 "3\n-12.5,0.4\n123456,0.3\n0.04,0.49\n",
                 {{-12.5F, 0.4F}, {123456.0F, 0.3F}, {0.04F, 0.49F}},
                 3},
        RowsCase{"model_overflows_at_row_2",
                 "3\n0,1\n200,3.4028235e38\n0,1\n",
                 {{0.0F, 1.0F}, {200.0F, 3.4028235e38F}, {0.0F, 1.0F}},
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The same items laid out in other ways read the same.
class Layout : public ::testing::TestWithParam<const char*> {};

// Compares both outputs whole, so a layout that changed a single value or added a row would show.
TEST_P(Layout, GivesTheWorkedExample)
{
    const RunResult run = runOnBytes(GetParam());
    EXPECT_EQ(run.list.lines, workedExampleList);
    EXPECT_EQ(run.report, workedExampleReport);
}

// A comma followed by a line end counts as one separator, as in "2,\n 0", whereas two commas in a
// row make an empty item and belong to the failures below. The byte order mark is a literal of its
// own because a hex escape takes every hex digit that follows: joined, \xBF would swallow the 2.
INSTANTIATE_TEST_SUITE_P(
    Files, Layout,
    ::testing::Values("2\r\n0,1000\r\n10,500\r\n",
                      "2\n0,1000\n10,500",  // no final line end
                      "2 0 1000 10 500", "2\n0\n1000\n10\n500\n", "2\n0,1000,10,500\n",
                      "2,\n 0 , 1000\n\n10\t500\n",
                      "\xEF\xBB\xBF"
                      "2\n0,1000\n10,500\n",
                      "+2\n0.0,1e3\n1E1,500.000\n",
                      // Only the first n pairs are read; what follows is never looked at.
                      "2\n0,1000\n10,500\n30,125\n", "2\n0,1000\n10,500\nэто не число\n\x01\x02"));

struct FailureCase {
    const char* name;
    std::string file;
    ErrorCode code;
    std::size_t listLines;  // lines the run added before the error
    std::string report;     // bytes the run wrote before the error
    std::string says = {};  // a part of the message, besides the file's name
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class Failure : public ::testing::TestWithParam<FailureCase> {};

// Where the reading or the fit fails, the case expects no list lines and no report bytes, so both
// must be finished before the title or a header goes out. Only an error of the model, met row by
// row, leaves partial output. The file's name is searched for in two grammatical forms, as the
// messages differ in wording.
TEST_P(Failure, RaisesWithOnlyWhatCameBefore)
{
    const FailureCase& c = GetParam();
    RecordingList list;
    FitResults results;
    SinkRecord record;
    InputChannel in = inputFromBytes("input_ba.txt", c.file);
    OutputChannel out = outputToMemory("res.txt", record);
    const auto error =
        decayfit::testing::runTimeErrorOf([&] { runCalculation(in, out, list, results); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), c.code) << error->what();
    // Every error of a run names the sample file, the fit's and the model's too.
    EXPECT_TRUE(decayfit::testing::contains(error->what(), "в файле «input_ba.txt»")
                || decayfit::testing::contains(error->what(), "файла «input_ba.txt»"))
        << error->what();
    EXPECT_TRUE(decayfit::testing::contains(error->what(), c.says)) << error->what();
    EXPECT_EQ(list.lines.size(), c.listLines);
    EXPECT_EQ(record.bytes, c.report);
}

// Has no empty line at the end, since that one is written only after the last row.
const std::string reportWithRowOne =
    fileHeaderBytes + "\r\n" + "       01      00000.0        00001        00001   \r\n";

// Items are numbered through the file: the count is 1, sample i has its time at 2i and its
// intensity at 2i + 1, so the intensity of sample 3 is item 7. A count that fits 16 bits but is
// out of range is shown as a number, one that does not fit as its text. Long items are cut to 40
// characters and an ellipsis. All pairs are read before a zero intensity is judged, so a missing
// item wins over 1e-50 in sample 1. In huge_time the square of 2e19 is 4e38, beyond the largest
// single.
INSTANTIATE_TEST_SUITE_P(
    Files, Failure,
    ::testing::Values(
        FailureCase{"empty_file", "", ErrorCode::InputPastEnd, 0, ""},
        FailureCase{"blank_file", " \r\n\n", ErrorCode::InputPastEnd, 0, ""},
        FailureCase{"fewer_pairs", "3\n0,1000\n10,500\n", ErrorCode::InputPastEnd, 0, ""},
        FailureCase{"half_a_pair", "2\n0,1000\n10\n", ErrorCode::InputPastEnd, 0, ""},
        // A count outside 2..32767 is said to be the cause, with the item and the range.
        FailureCase{"negative_count", "-1\n0,1000\n", ErrorCode::TypeMismatch, 0, "",
                    "элемент 1 (число отсчётов -1) — нужно от 2 до 32767 отсчётов"},
        FailureCase{"zero_count", "0\n0,1000\n10,500\n", ErrorCode::TypeMismatch, 0, "",
                    "элемент 1 (число отсчётов 0) — нужно от 2 до 32767 отсчётов"},
        FailureCase{"count_of_one", "1\n2,5\n", ErrorCode::TypeMismatch, 0, "",
                    "(число отсчётов 1) — нужно от 2 до 32767 отсчётов"},
        FailureCase{"count_of_one_after_blank_lines", "\n\n+1.0\n0.1,5\n", ErrorCode::TypeMismatch,
                    0, "", "элемент 1 (число отсчётов 1)"},
        FailureCase{"count_not_whole", "2.5\n0,1000\n10,500\n", ErrorCode::TypeMismatch, 0, "",
                    "элемент 1 («2.5») — не целое число отсчётов от 2 до 32767"},
        FailureCase{"count_too_large", "40000\n", ErrorCode::TypeMismatch, 0, "",
                    "элемент 1 («40000») — не целое число отсчётов от 2 до 32767"},
        FailureCase{"count_one_past_16_bits", "32768\n0,1000\n", ErrorCode::TypeMismatch, 0, "",
                    "элемент 1 («32768») — не целое число отсчётов от 2 до 32767"},
        FailureCase{"count_far_below_16_bits", "-40000\n", ErrorCode::TypeMismatch, 0, "",
                    "элемент 1 («-40000») — не целое число отсчётов от 2 до 32767"},
        FailureCase{"not_a_number", "2\n0,1000\nten,500\n", ErrorCode::TypeMismatch, 0, ""},
        FailureCase{"empty_item", "2\n0,,1000\n10,500\n", ErrorCode::TypeMismatch, 0, ""},
        FailureCase{"intensity_beyond_single", "2\n0,1e39\n10,500\n", ErrorCode::Overflow, 0, ""},
        FailureCase{"zero_intensity", "2\n0,1000\n10,0\n", ErrorCode::InvalidArgument, 0, "",
                    "логарифм интенсивности 0 отсчёта 2 не определён"},
        // An intensity that only the single's range makes 0 is said to be the
        // cause, with its item; a time that does so is no fault of its own.
        FailureCase{"intensity_below_smallest_single", "2\n0,1e-50\n10,500\n",
                    ErrorCode::InvalidArgument, 0, "",
                    "элемент 3 («1e-50»): недопустимый аргумент: интенсивность отсчёта 1 по модулю "
                    "меньше наименьшего числа одинарной точности (1.401298E-45) и читается как 0"},
        FailureCase{
            "negative_intensity_below_smallest_single", "3\n0,7\n1,2\n5,-1e-50\n",
            ErrorCode::InvalidArgument, 0, "",
            "элемент 7 («-1e-50»): недопустимый аргумент: интенсивность отсчёта 3 по модулю "
            "меньше наименьшего числа одинарной точности"},
        FailureCase{"long_intensity_below_smallest_single",
                    "2\n0,0." + std::string(70000, '0') + "1\n10,500\n", ErrorCode::InvalidArgument,
                    0, "",
                    "элемент 3 («0." + std::string(38, '0')
                        + "…»): недопустимый аргумент: интенсивность отсчёта 1 по модулю меньше"},
        FailureCase{"zero_intensity_before_one_below_smallest_single", "3\n0,0\n1,1e-50\n2,5\n",
                    ErrorCode::InvalidArgument, 0, "",
                    "логарифм интенсивности 0 отсчёта 1 не определён"},
        FailureCase{"zero_intensity_after_a_time_below_smallest_single", "2\n1e-50,0\n10,500\n",
                    ErrorCode::InvalidArgument, 0, "",
                    "логарифм интенсивности 0 отсчёта 1 не определён"},
        FailureCase{"intensity_below_smallest_single_after_a_later_fault", "2\n0,1e-50\n10\n",
                    ErrorCode::InputPastEnd, 0, ""},
        FailureCase{"one_time", "2\n3,5\n3,4\n", ErrorCode::InvalidOperation, 0, "",
                    "в два разных момента времени"},
        FailureCase{"flat", "3\n1,1\n2,1\n3,1\n", ErrorCode::DivisionByZero, 0, "",
                    "интенсивности не меняются"},
        // The rounding of the sums gives a slope that is not quite 0 here.
        FailureCase{"flat_not_one", "3\n1,0.7\n2,0.7\n3,0.7\n", ErrorCode::DivisionByZero, 0, "",
                    "интенсивности не меняются"},
        // Times far from 0 for their spread: the single sums cancel.
        FailureCase{"times_far_from_zero", "3\n1000000,1000\n1000001,500\n1000002,250\n",
                    ErrorCode::InaccurateFit, 0, "",
                    "T = 213892 вместо 0.9997877: времена отсчётов лежат слишком далеко от 0"},
        FailureCase{"clock_times", "3\n46.8,800\n47.1,700\n47.4,600\n", ErrorCode::InaccurateFit, 0,
                    "", "времена отсчётов лежат слишком далеко от 0"},
        FailureCase{"huge_time", "2\n2e19,5\n1,4\n", ErrorCode::Overflow, 0, ""},
        // The fit succeeds, but the model leaves the single range at row 2:
        // row 1 stays in the list and in the report.
        FailureCase{"model_overflows_at_row_2", "3\n0,1\n200,3.4028235e38\n0,1\n",
                    ErrorCode::Overflow, 4 + 1, reportWithRowOne}),
    [](const auto& info) { return std::string(info.param.name); });

// The same partial report as in the failure cases, read from a real file while the channel is
// open: rows already written do not wait for the run to end.
TEST(RunCalculation, RowsBeforeAModelErrorAreOnDisk)
{
    const ScratchFolder folder;
    RecordingList list;
    FitResults results;
    OutputChannel report(folder.file("res.txt"));
    InputChannel samples(folder.write("input_ba.txt", "3\n0,1\n200,3.4028235e38\n0,1\n"));
    EXPECT_THROW(runCalculation(samples, report, list, results), RunTimeError);
    EXPECT_EQ(bytesOnDisk(folder.file("res.txt")), reportWithRowOne);
}

// The second character of 1O is the letter O. The count, 0 and 1000 are items 1 to 3, so this one
// is item 4.
TEST(RunCalculation, ErrorMessageNamesFileItemAndText)
{
    try {
        runOnBytes("2\n0,1000\n1O,500\n");
        // Reached only when no error came; FAIL returns from the test and is not caught below.
        FAIL() << "no error";
    } catch (const RunTimeError& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find("«input_ba.txt»"), std::string::npos) << message;
        EXPECT_NE(message.find("элемент 4"), std::string::npos) << message;
        EXPECT_NE(message.find("«1O»"), std::string::npos) << message;
    }
}

// Builds a file of n samples, with k counted from 1 and the first time 0. The intensity is a plain
// function pointer, so only lambdas without captures fit. The stream prints six significant
// digits, which is enough for the values used below, such as 999980 and 327.66; longer ones would
// be rounded in the file.
std::string sampleFile(int n, float timeStep, float (*intensity)(int))
{
    std::ostringstream out;
    out << n << "\n";
    for (int k = 1; k <= n; ++k)
        out << static_cast<float>(k - 1) * timeStep << "," << intensity(k) << "\n";
    return out.str();
}

// The number is padded to two digits, so the third digit of 100 pushes every later column one to
// the right: the time field starts at 11 and not at 10. Row n stands at index 4 + n - 1, and its
// time is n - 1, hence 00099.0. The intensities fall to 3800 and stay above 0, as the logarithm
// needs.
TEST(RunCalculation, RowsFromOneHundredOnAreOneWider)
{
    const RunResult run =
        runOnBytes(sampleFile(120, 1.0F, [](int k) { return 5000.0F - 10.0F * k; }));
    ASSERT_EQ(run.list.lines.size(), 125U);
    EXPECT_EQ(run.list.lines[4 + 98].size(), 51U);  // row 99
    const std::string& row100 = run.list.lines[4 + 99];
    EXPECT_EQ(row100.size(), 52U);
    EXPECT_EQ(row100.substr(0, 11), "       100 ");
    EXPECT_EQ(row100.substr(11, 15), "     00099.0   ");
}

// The time is padded to five digits before the point. Both a minus sign and a sixth digit widen
// its field from 15 to 16 characters, which moves the intensities from 25 to 26; row 3 shows the
// usual width.
TEST(RunCalculation, FieldWidthsOfLargeTimesSmallIntensitiesAndNegativeTimes)
{
    const RunResult run = runOnBytes("3\n-12.5,0.4\n123456,0.3\n0.04,0.49\n");
    ASSERT_EQ(run.list.lines.size(), 8U);
    // A negative time has its "-" directly before the first digit.
    EXPECT_EQ(run.list.lines[4].substr(0, 26), "       01      -00012.5   ");
    const std::string& row2 = run.list.lines[5];
    EXPECT_EQ(row2.size(), 52U);
    EXPECT_EQ(row2.substr(10, 16), "     123456.0   ");
    // An intensity below 0.5 rounds to five zeros.
    EXPECT_EQ(row2.substr(26, 13), "     00000   ");
    EXPECT_EQ(run.list.lines[6].substr(10, 15), "     00000.0   ");
}

// The intensity doubles in each unit of time, so T is -0.693/0.693147, about -0.99979. The sign
// takes the place of the space that a positive number has after "=".
TEST(RunCalculation, GrowingIntensitiesShowANegativeHalfLife)
{
    const RunResult run = runOnBytes("3\n0,1\n1,2\n2,4\n");
    EXPECT_EQ(run.list.lines[1], "I0 = 1");
    EXPECT_EQ(run.list.lines[2], "T  =-0.9997877");
}

// 32767 is the largest signed 16-bit value and the highest count accepted. The intensities end at
// 1000000 - 655340 = 344660, so each has a logarithm.
TEST(RunCalculation, LargestCountIsReportedInFull)
{
    const RunResult run =
        runOnBytes(sampleFile(32767, 0.01F, [](int k) { return 1.0e6F - 20.0F * k; }));
    ASSERT_EQ(run.list.lines.size(), 32767U + 5U);
    EXPECT_EQ(run.list.lines[4 + 32766].substr(0, 13), "       32767 ");
    std::size_t lineEnds = 0;
    // Steps over both characters of a line end before searching on. The total is one for the
    // header, one for each row and one for the empty line.
    for (std::size_t at = run.report.find("\r\n"); at != std::string::npos;
         at = run.report.find("\r\n", at + 2))
        ++lineEnds;
    EXPECT_EQ(lineEnds, 32767U + 2U);
}

}  // namespace
