// The command line: which mode each one asks for, what it takes with it,
// and how a wrong one is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace decayfit {
namespace {

struct LineCase {
    const char* name;
    std::vector<std::string> arguments;  // after the program's name
    CommandLine::Mode mode;
    std::string says = {};  // a part of the message
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

CommandLine parse(const std::vector<std::string>& arguments)
{
    std::vector<std::string> all{"decayfit"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return parseCommandLine(static_cast<int>(all.size()), argv.data());
}

class Modes : public ::testing::TestWithParam<LineCase> {};

TEST_P(Modes, AreWhatTheCommandLineAsks)
{
    const LineCase& c = GetParam();
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.mode, c.mode) << line.message;
    EXPECT_NE(line.message.find(c.says), std::string::npos) << line.message;
}

using Mode = CommandLine::Mode;

INSTANTIATE_TEST_SUITE_P(
    Lines, Modes,
    ::testing::Values(
        LineCase{"nothing_opens_the_window", {}, Mode::Window},
        LineCase{"user_folder", {"--user-folder"}, Mode::Window},
        LineCase{"help", {"--help"}, Mode::Message, "Запуск: decayfit [параметры]"},
        LineCase{"help_short", {"-h"}, Mode::Message, "--fit"},
        LineCase{"help_names_the_exit_statuses",
                 {"--help"},
                 Mode::Message,
                 "2 — неверная командная строка"},
        LineCase{"version", {"--version"}, Mode::Message, "decayfit 1.0.0\n"},
        LineCase{"version_short", {"-v"}, Mode::Message, "decayfit 1.0.0"},
        LineCase{
            "help_wins_over_a_mode", {"--fit", "a.txt", "--help"}, Mode::Message, "Параметры:"},
        LineCase{
            "unknown_option", {"--frobnicate"}, Mode::Error, "неизвестный параметр «frobnicate»"},
        LineCase{"stray_argument", {"input_ba.txt"}, Mode::Error, "лишний аргумент «input_ba.txt»"},
        LineCase{"report_without_fit",
                 {"--report", "r.txt"},
                 Mode::Error,
                 "«--report» действует только вместе с --fit"},
        LineCase{"plot_without_fit", {"--plot", "p.png"}, Mode::Error, "«--plot»"},
        LineCase{"format_without_fit", {"--format", "csv"}, Mode::Error, "«--format»"},
        LineCase{"fit_without_files", {"--fit"}, Mode::Error, "хотя бы один файл"},
        LineCase{"fit_in_the_user_folder",
                 {"--fit", "a.txt", "--user-folder"},
                 Mode::Error,
                 "--user-folder"},
        LineCase{"unknown_format", {"--fit", "a.txt", "--format", "xml"}, Mode::Error, "«xml»"},
        LineCase{
            "report_without_a_file", {"--fit", "a.txt", "--report"}, Mode::Error, "нужно значение"},
        LineCase{"plot_of_an_unknown_kind",
                 {"--fit", "a.txt", "--plot", "p.gif"},
                 Mode::Error,
                 ".svg, .png или .pdf"},
        LineCase{"fit", {"--fit", "a.txt", "-", "b.txt"}, Mode::Fit}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(CommandLine, FitTakesItsFilesInOrderAndItsOptions)
{
    const CommandLine line = parse({"--fit", "b.txt", "--report", "r.txt", "-", "--plot",
                                    "graph.PDF", "--format", "json", "a.txt"});
    ASSERT_EQ(line.mode, Mode::Fit) << line.message;
    EXPECT_EQ(line.files, (std::vector<std::string>{"b.txt", "-", "a.txt"}));
    EXPECT_EQ(line.reportFile, "r.txt");
    EXPECT_EQ(line.plotFile, "graph.PDF");
    EXPECT_EQ(line.format, OutputFormat::Json);
}

TEST(CommandLine, AWrongOneSaysWhereHelpIs)
{
    const CommandLine line = parse({"--nope"});
    ASSERT_EQ(line.mode, Mode::Error);
    EXPECT_EQ(line.message.rfind("decayfit: ", 0), 0U) << line.message;
    EXPECT_NE(line.message.find("decayfit --help"), std::string::npos) << line.message;
    EXPECT_EQ(commandLineErrorStatus, 2);
}

}  // namespace
}  // namespace decayfit
