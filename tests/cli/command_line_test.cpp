// The command line: which mode each one asks for, what it takes with it,
// and how a wrong one is refused.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/command_line.h"

namespace decayfit {
namespace {

// Feeds argument lists to parseCommandLine through parse() and checks the CommandLine that comes
// back. A row type such as LineCase holds the arguments beside the expected result, its fixture
// carries the row to one test body, and the INSTANTIATE_TEST_SUITE_P table supplies the rows. The
// tables share no state, so rows can be added or reordered freely as long as names stay unique
// within a table. Broad checks of mode and message come first; later tests look into the parsed
// files, plot, counting options and texts, and they assert the mode before reading those fields.
struct LineCase {
    const char* name;
    std::vector<std::string> arguments;  // after the program's name
    // Compared for equality, so a row for a refused line has to expect Mode::Error as well as the
    // message text.
    CommandLine::Mode mode;
    // Matched as a substring, not as the whole message. Left out, it is an empty string, which
    // find() locates at position 0, so such a row checks the mode alone.
    std::string says = {};  // a part of the message
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as LineCase. Without it a failing row would be printed as a dump of the object's bytes
// instead of its name.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds an argv like the one main() receives and runs the parser on it. The strings and the
// pointer array are locals that die on return, while the tests go on reading the result, so a
// CommandLine must not keep pointers into argv.
CommandLine parse(const std::vector<std::string>& arguments)
{
    // Element 0 stands for the program's name, as in a real argv; without it the first argument of
    // a row would sit in that place.
    std::vector<std::string> all{"decayfit"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // Pointers are taken only once the vector is complete, because growing it could move the
    // strings and leave the pointers dangling. The loop variable is a reference for the same
    // reason: data() of a copy would be gone after each turn.
    for (std::string& a : all)
        argv.push_back(a.data());
    // A real argv ends with a null pointer at argv[argc], so a parser may rely on finding one
    // there.
    argv.push_back(nullptr);
    // The count comes from the strings, not from argv, so the closing null is left out: {"--fit",
    // "a.txt"} gives argc 3 while argv holds four pointers.
    return parseCommandLine(static_cast<int>(all.size()), argv.data());
}

// Empty on purpose: it only ties the LineCase parameter to the suite name that the table below
// instantiates.
class Modes : public ::testing::TestWithParam<LineCase> {};

// Runs once per row of the Lines table. Both checks are EXPECT, so a row that fails on the mode
// still reports whether its text was found.
TEST_P(Modes, AreWhatTheCommandLineAsks)
{
    const LineCase& c = GetParam();
    const CommandLine line = parse(c.arguments);
    // The message is streamed into the failure, since for a line refused by mistake it tells which
    // rule refused it.
    EXPECT_EQ(line.mode, c.mode) << line.message;
    EXPECT_NE(line.message.find(c.says), std::string::npos) << line.message;
}

using Mode = CommandLine::Mode;

// Rows that repeat an argument list check different parts of one message. Some expectations are
// easy to break: "-qwindowtitle" takes "--fit" as its value, so that row stays in Mode::Window;
// "--background -3" is read as a number and refused for its sign, while "--report -reverse" is
// refused for its leading dash; "--dead-time -1e-4" is reported as "-0.0001", the number printed
// anew, not the text typed. The lambda at the end turns the row's name into the test's suffix, so
// names must be unique and made of letters, digits and underscores.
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
        LineCase{"version", {"--version"}, Mode::Message, "decayfit " DECAYFIT_VERSION "\n"},
        // Arguments in a message are shown escaped, so that none drives the terminal.
        LineCase{"unknown_option_shown_escaped", {"--\x1b[2Jx"}, Mode::Error, "«--\\x1B[2Jx»"},
        LineCase{"stray_argument_shown_escaped", {"a\nb.txt"}, Mode::Error, "«a\\x0Ab.txt»"},
        LineCase{"format_shown_escaped",
                 {"--fit", "a.txt", "--format", "c\x07sv"},
                 Mode::Error,
                 "«c\\x07sv»"},
        LineCase{"version_short", {"-v"}, Mode::Message, "decayfit " DECAYFIT_VERSION},
        LineCase{
            "help_wins_over_a_mode", {"--fit", "a.txt", "--help"}, Mode::Message, "Параметры:"},
        LineCase{
            "unknown_option", {"--frobnicate"}, Mode::Error, "неизвестный параметр «--frobnicate»"},
        // No hint of "./" for what is no file's name.
        LineCase{"unknown_option_that_is_no_file",
                 {"--frobnicate"},
                 Mode::Error,
                 "«--frobnicate»\nСправка о параметрах"},
        LineCase{"long_option_with_one_dash",
                 {"-fit", "x.txt"},
                 Mode::Error,
                 "«-fit» пишется с двумя дефисами: «--fit»"},
        LineCase{"long_option_with_one_dash_and_a_value",
                 {"--fit", "x.txt", "-report=r.txt"},
                 Mode::Error,
                 "«--report=r.txt»"},
        // Qt's own options are Qt's to take in the window mode, refused with --fit.
        LineCase{"qt_style", {"-style", "fusion"}, Mode::Window},
        LineCase{"qt_style_after_equals", {"-style=fusion"}, Mode::Window},
        LineCase{"qt_options_with_two_dashes",
                 {"--platform", "offscreen", "--reverse", "--user-folder"},
                 Mode::Window},
        LineCase{"qt_title_that_looks_like_an_option",
                 {"-qwindowtitle", "--fit", "-reverse"},
                 Mode::Window},
        LineCase{"qt_option_without_its_value",
                 {"-platform"},
                 Mode::Error,
                 "после «-platform» нужно значение"},
        LineCase{"qt_option_with_a_value_it_does_not_take",
                 {"-reverse=1"},
                 Mode::Error,
                 "неизвестный параметр «-reverse=1»"},
        LineCase{"qt_option_with_fit",
                 {"--fit", "a.txt", "-style", "fusion"},
                 Mode::Error,
                 "«-style» — параметр Qt для окна"},
        LineCase{"qt_flag_before_fit", {"-reverse", "--fit", "a.txt"}, Mode::Error, "«-reverse»"},
        LineCase{
            "qt_option_after_the_end_of_options", {"--fit", "a.txt", "--", "-reverse"}, Mode::Fit},
        LineCase{"report_named_like_a_qt_option",
                 {"--fit", "a.txt", "--report", "-reverse"},
                 Mode::Error,
                 "пишется как «./-reverse»"},
        LineCase{"help_names_qt_options", {"--help"}, Mode::Message, "стандартные параметры Qt"},
        LineCase{"unknown_one_dash_option", {"-stile", "fusion"}, Mode::Error, "два дефиса"},
        LineCase{"unknown_one_dash_option_names_qt_s",
                 {"-stile", "fusion"},
                 Mode::Error,
                 "один — только у параметров Qt для окна"},
        LineCase{"file_named_like_an_option",
                 {"--fit", "-x.txt"},
                 Mode::Error,
                 "пишется как «./-x.txt» или после «--»"},
        LineCase{"file_named_like_a_long_option",
                 {"--fit", "--x.txt"},
                 Mode::Error,
                 "пишется как «./--x.txt» или после «--»"},
        LineCase{
            "a_value_that_is_not_an_option", {"-h=1"}, Mode::Error, "у «-h» не бывает значения"},
        LineCase{"empty_report", {"--fit", "a.txt", "--report", ""}, Mode::Error, "пустая строка"},
        LineCase{"empty_report_after_equals",
                 {"--fit", "a.txt", "--report="},
                 Mode::Error,
                 "после «--report» нужно имя файла"},
        LineCase{"empty_plot", {"--fit", "a.txt", "--plot", ""}, Mode::Error, "«--plot»"},
        LineCase{"report_twice",
                 {"--fit", "a.txt", "--report", "r.txt", "--report", "s.txt"},
                 Mode::Error,
                 "«--report» дан больше одного раза"},
        LineCase{"the_same_report_twice",
                 {"--fit", "a.txt", "--report=r.txt", "--report", "r.txt"},
                 Mode::Error,
                 "«--report» дан больше одного раза"},
        LineCase{"plot_twice",
                 {"--fit", "a.txt", "--plot", "a.png", "--plot", "b.svg"},
                 Mode::Error,
                 "«--plot» дан больше одного раза"},
        LineCase{"format_twice",
                 {"--fit", "a.txt", "--format", "csv", "--format", "json"},
                 Mode::Error,
                 "«--format» дан больше одного раза"},
        LineCase{"standard_input_twice",
                 {"--fit", "-", "a.txt", "-"},
                 Mode::Error,
                 "«-» (стандартный ввод) дан больше одного раза"},
        LineCase{"report_that_swallows_an_option",
                 {"--fit", "a.txt", "--report", "--plot", "g.png"},
                 Mode::Error,
                 "«./--plot»"},
        LineCase{"plot_named_like_an_option",
                 {"--fit", "a.txt", "--plot", "-g.png"},
                 Mode::Error,
                 "«./-g.png»"},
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
        LineCase{"title_without_fit", {"--title", "Ba"}, Mode::Error, "«--title» действует только"},
        LineCase{"time_unit_without_fit",
                 {"--time-unit", "мин"},
                 Mode::Error,
                 "«--time-unit» действует только"},
        LineCase{"title_twice",
                 {"--fit", "a.txt", "--title", "A", "--title", "B"},
                 Mode::Error,
                 "«--title» дан больше одного раза"},
        LineCase{"time_unit_twice",
                 {"--fit", "a.txt", "--time-unit=с", "--time-unit", "мин"},
                 Mode::Error,
                 "«--time-unit» дан больше одного раза"},
        LineCase{
            "empty_title", {"--fit", "a.txt", "--title", ""}, Mode::Error, "«--title» нужен текст"},
        LineCase{"empty_time_unit",
                 {"--fit", "a.txt", "--time-unit="},
                 Mode::Error,
                 "«--time-unit» нужен текст"},
        LineCase{
            "title_without_its_text", {"--fit", "a.txt", "--title"}, Mode::Error, "нужно значение"},
        LineCase{"qt_title_with_one_dash_and_fit",
                 {"--fit", "a.txt", "-title", "Ba"},
                 Mode::Error,
                 "«-title» — параметр Qt для окна"},
        LineCase{"background_not_a_number",
                 {"--fit", "a.txt", "--background", "12a"},
                 Mode::Error,
                 "после «--background» нужно число, а дано «12a»"},
        LineCase{"background_negative",
                 {"--fit", "a.txt", "--background", "-3"},
                 Mode::Error,
                 "значение «--background» «-3» должно быть не меньше нуля"},
        LineCase{"background_infinite",
                 {"--fit", "a.txt", "--background=inf"},
                 Mode::Error,
                 "«--background» «inf» — не конечное число"},
        LineCase{"background_beyond_double",
                 {"--fit", "a.txt", "--background=1e400"},
                 Mode::Error,
                 "«--background» «1e400» — не конечное число"},
        LineCase{"background_empty",
                 {"--fit", "a.txt", "--background="},
                 Mode::Error,
                 "после «--background» нужно число, а дано «»"},
        LineCase{"background_error_nan",
                 {"--fit", "a.txt", "--background", "5", "--background-error", "nan"},
                 Mode::Error,
                 "«--background-error» «nan» — не конечное число"},
        LineCase{"background_error_negative",
                 {"--fit", "a.txt", "--background", "5", "--background-error", "-0.5"},
                 Mode::Error,
                 "«--background-error» «-0.5» должно быть не меньше нуля"},
        LineCase{"background_error_without_background",
                 {"--fit", "a.txt", "--background-error", "2"},
                 Mode::Error,
                 "без «--background» она не действует"},
        LineCase{"background_fixed_and_fitted",
                 {"--fit", "a.txt", "--background", "5", "--fit-background"},
                 Mode::Error,
                 "нужно одно из двух"},
        LineCase{"fit_background_with_a_value",
                 {"--fit", "a.txt", "--fit-background=1"},
                 Mode::Error,
                 "у «--fit-background» не бывает значения"},
        LineCase{"dead_time_without_interval",
                 {"--fit", "a.txt", "--dead-time", "1e-4"},
                 Mode::Error,
                 "«--dead-time» нужно время счёта одного отсчёта: дайте и «--interval»"},
        LineCase{"interval_without_dead_time",
                 {"--fit", "a.txt", "--interval", "10"},
                 Mode::Error,
                 "«--interval» действует только вместе с «--dead-time»"},
        LineCase{"dead_time_negative",
                 {"--fit", "a.txt", "--dead-time", "-1e-4", "--interval", "1"},
                 Mode::Error,
                 "«--dead-time» «-0.0001» должно быть не меньше нуля"},
        LineCase{"dead_time_not_a_number",
                 {"--fit", "a.txt", "--dead-time", "0,001", "--interval", "1"},
                 Mode::Error,
                 "после «--dead-time» нужно число, а дано «0,001»"},
        LineCase{"interval_zero",
                 {"--fit", "a.txt", "--dead-time", "1e-4", "--interval", "0"},
                 Mode::Error,
                 "«--interval» «0» должно быть больше нуля"},
        LineCase{"interval_infinite",
                 {"--fit", "a.txt", "--dead-time", "1e-4", "--interval", "-inf"},
                 Mode::Error,
                 "«--interval» «-inf» — не конечное число"},
        LineCase{"unknown_model",
                 {"--fit", "a.txt", "--model", "three"},
                 Mode::Error,
                 "неизвестная модель «--model» «three»: нужна one или two"},
        LineCase{"model_twice",
                 {"--fit", "a.txt", "--model", "two", "--model", "one"},
                 Mode::Error,
                 "«--model» дан больше одного раза"},
        LineCase{"background_twice",
                 {"--fit", "a.txt", "--background", "1", "--background=2"},
                 Mode::Error,
                 "«--background» дан больше одного раза"},
        LineCase{"model_without_fit",
                 {"--model", "two"},
                 Mode::Error,
                 "«--model» действует только вместе с --fit"},
        LineCase{"fit_background_without_fit",
                 {"--fit-background"},
                 Mode::Error,
                 "«--fit-background» действует только вместе с --fit"},
        LineCase{"model_options_in_help", {"--help"}, Mode::Message, "--dead-time <τ>"},
        // The half-life expected and the summary's picture.
        LineCase{"expect", {"--fit", "a.txt", "--expect", "13.1"}, Mode::Fit},
        LineCase{"expect_not_a_number",
                 {"--fit", "a.txt", "--expect", "13.1мин"},
                 Mode::Error,
                 "после «--expect» нужно число, а дано «13.1мин»"},
        LineCase{"expect_negative",
                 {"--fit", "a.txt", "--expect=-13.1"},
                 Mode::Error,
                 "значение «--expect» «-13.1» должно быть больше нуля"},
        LineCase{"expect_with_a_decimal_comma",
                 {"--fit", "a.txt", "--expect", "13,1"},
                 Mode::Error,
                 "дробная часть пишется через точку"},
        LineCase{"expect_one_for_two_components",
                 {"--fit", "a.txt", "--model", "two", "--expect", "24.6"},
                 Mode::Error,
                 "нужно два через запятую"},
        LineCase{"expect_a_list_with_a_word",
                 {"--fit", "a.txt", "--model", "two", "--expect", "24.6,x"},
                 Mode::Error,
                 "после «--expect» нужно число или два через запятую, а дано «24.6,x»"},
        LineCase{"expect_error_negative",
                 {"--fit", "a.txt", "--expect", "13.1", "--expect-error", "-1"},
                 Mode::Error,
                 "значение «--expect-error» «-1» должно быть не меньше нуля"},
        LineCase{"expect_error_without_expect",
                 {"--fit", "a.txt", "--expect-error", "0.1"},
                 Mode::Error,
                 "без «--expect» она не действует"},
        LineCase{"expect_without_fit", {"--expect", "13.1"}, Mode::Error, "только вместе с --fit"},
        LineCase{"expect_twice",
                 {"--fit", "a.txt", "--expect", "13.1", "--expect", "13"},
                 Mode::Error,
                 "«--expect» дан больше одного раза"},
        LineCase{"summary_plot_of_an_unknown_kind",
                 {"--fit", "a.txt", "--summary-plot", "class.gif"},
                 Mode::Error,
                 "после «--summary-plot» идёт имя графика, и графиком стал бы «class.gif»"},
        LineCase{"summary_plot_named_like_an_option",
                 {"--fit", "a.txt", "--summary-plot", "--expect"},
                 Mode::Error,
                 "«./--expect»"},
        LineCase{"summary_sort_without_the_plot",
                 {"--fit", "a.txt", "--summary-sort", "z"},
                 Mode::Error,
                 "без «--summary-plot» он не действует"},
        LineCase{"summary_sort_by_z_without_expect",
                 {"--fit", "a.txt", "--summary-plot", "c.png", "--summary-sort", "z"},
                 Mode::Error,
                 "дайте и «--expect»"},
        LineCase{"summary_sort_unknown",
                 {"--fit", "a.txt", "--summary-plot", "c.png", "--summary-sort", "name"},
                 Mode::Error,
                 "неизвестный порядок «--summary-sort» «name»: нужен given или z"},
        // The mistakes people make: a letter wrong, a dash from a PDF.
        LineCase{"misspelled_option",
                 {"--fitt", "a.txt"},
                 Mode::Error,
                 "decayfit: --fitt: нет такого параметра; может быть, --fit?\n"},
        LineCase{"misspelled_long_option",
                 {"--fit", "a.txt", "--backgroud", "5"},
                 Mode::Error,
                 "--backgroud: нет такого параметра; может быть, --background?\n"},
        LineCase{"swapped_letters",
                 {"--fit", "a.txt", "--fromat", "csv"},
                 Mode::Error,
                 "может быть, --format?"},
        LineCase{"option_cut_short",
                 {"--fit", "a.txt", "--summary-p", "c.png"},
                 Mode::Error,
                 "может быть, --summary-plot?"},
        LineCase{"misspelled_qt_option",
                 {"-stile", "fusion"},
                 Mode::Error,
                 "-stile: нет такого параметра; может быть, -style? У параметров программы два "
                 "дефиса"},
        LineCase{"en_dash",
                 {"\u2013fit", "a.txt"},
                 Mode::Error,
                 "«\u2013fit» начинается с тире; параметры пишутся через дефисы: --fit\n"},
        LineCase{"em_dash_doubled",
                 {"\u2014\u2014fit", "a.txt"},
                 Mode::Error,
                 "«\u2014\u2014fit» начинается с тире; параметры пишутся через дефисы: --fit"},
        LineCase{"minus_sign_with_a_value",
                 {"--fit", "a.txt", "\u2212\u2212plot=g.png"},
                 Mode::Error,
                 "параметры пишутся через дефисы: --plot=g.png"},
        LineCase{"en_dash_and_a_hyphen_before_a_graph",
                 {"--fit", "a.txt", "\u2013-plot", "g.png"},
                 Mode::Error,
                 "«\u2013-plot» начинается с тире; параметры пишутся через дефисы: --plot"},
        LineCase{"hyphen_and_an_en_dash",
                 {"--fit", "a.txt", "-\u2013plot", "g.png"},
                 Mode::Error,
                 "«-\u2013plot» начинается с тире"},
        LineCase{"en_dash_before_a_short_option",
                 {"\u2013h"},
                 Mode::Error,
                 "параметры пишутся через дефисы: -h"},
        LineCase{"en_dash_before_a_misspelling",
                 {"\u2013fitt", "a.txt"},
                 Mode::Error,
                 "--fitt (такого параметра нет; может быть, --fit?)"},
        LineCase{"en_dash_alone",
                 {"--fit", "\u2013"},
                 Mode::Error,
                 "«\u2013» — тире, а не дефис; стандартный ввод пишется дефисом: «-»"},
        // After "--" every argument is a file, dashes and all.
        LineCase{"en_dash_after_the_end_of_options", {"--fit", "--", "\u2013fit"}, Mode::Fit},
        LineCase{"graph_named_like_a_sample_file",
                 {"--fit", "--plot", "a.txt", "b.txt"},
                 Mode::Error,
                 "после «--plot» идёт имя графика, и графиком стал бы «a.txt»"},
        LineCase{"fit", {"--fit", "a.txt", "-", "b.txt"}, Mode::Fit},
        LineCase{"open_an_empty_table", {"--open"}, Mode::Open},
        LineCase{"open_with_qt_options", {"--open", "a.txt", "-style", "fusion"}, Mode::Open},
        LineCase{"open_and_fit", {"--open", "--fit", "a.txt"}, Mode::Error, "нужно одно из двух"},
        LineCase{"open_in_the_user_folder",
                 {"--open", "--user-folder"},
                 Mode::Error,
                 "«--user-folder» не берётся вместе с --open"},
        LineCase{"open_with_a_fit_option",
                 {"--open", "a.txt", "--background", "3"},
                 Mode::Error,
                 "«--background» действует только вместе с --fit"},
        LineCase{"open_standard_input", {"--open", "-"}, Mode::Error, "«-» (стандартный ввод)"},
        LineCase{"open_in_help", {"--help"}, Mode::Message, "окно «Свои измерения»"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// Mixes files and options on purpose: the files have to come out in their own order with the
// options and their values removed from between them.
TEST(CommandLine, FitTakesItsFilesInOrderAndItsOptions)
{
    // Three files stand before, between and after the options, and "-" is one of them. The
    // extension is in capitals, so the line is accepted only if the plot's kind is recognised
    // whatever the case.
    const CommandLine line = parse({"--fit", "b.txt", "--report", "r.txt", "-", "--plot",
                                    "graph.PDF", "--format", "json", "a.txt"});
    // ASSERT rather than EXPECT, because the fit fields checked below mean nothing if the line was
    // refused.
    ASSERT_EQ(line.mode, Mode::Fit) << line.message;
    // The vectors are compared whole, so a changed order, a lost "-" or an option's value taken
    // for a file would each fail here.
    EXPECT_EQ(line.fit.files, (std::vector<std::string>{"b.txt", "-", "a.txt"}));
    EXPECT_EQ(line.fit.reportFile, "r.txt");
    // plot is tested before it is dereferenced below; a line that gave no plot ends the test here
    // instead of reading an empty value.
    ASSERT_TRUE(line.fit.plot);
    // The path keeps the spelling given, capitals included; only the recognition of the format
    // ignores case.
    EXPECT_EQ(line.fit.plot->path, "graph.PDF");
    EXPECT_EQ(line.fit.format, OutputFormat::json);
    // After "--" every argument is a file, whatever it starts with.
    const CommandLine dashes = parse({"--fit", "--", "-x.txt", "--fit", "-"});
    ASSERT_EQ(dashes.mode, Mode::Fit) << dashes.message;
    // The first "--" ends the options and is itself dropped. The second "--fit" is then a file
    // name like "-x.txt", and is not refused as a repeated option.
    EXPECT_EQ(dashes.fit.files, (std::vector<std::string>{"-x.txt", "--fit", "-"}));
}

// Open mode keeps its files in openFiles, apart from fit.files, and tolerates Qt's options among
// them, which the fit mode refuses.
TEST(CommandLine, OpenTakesItsFilesInOrderAndLeavesQtTheirs)
{
    // "-reverse" takes no value, so the "a.txt" behind it must stay a file; an option that takes
    // one, such as "-style", would have swallowed it.
    const CommandLine line = parse({"--open", "b.txt", "-reverse", "a.txt", "--", "-x.txt"});
    ASSERT_EQ(line.mode, Mode::Open) << line.message;
    // "-reverse" is absent because it is Qt's, while "-x.txt" is present because it stands after
    // "--".
    EXPECT_EQ(line.openFiles, (std::vector<std::string>{"b.txt", "a.txt", "-x.txt"}));
}

// Each FILE argument's graph file is named once, by the format the extension gives.
TEST(CommandLine, PlotTargetsNameEachFilesGraph)
{
    // Each case gives a whole command line and what the plot should derive from it: the format,
    // the graph for each FILE argument, and the list of graph files to be written.
    const struct {
        std::vector<std::string> arguments;
        PlotFormat format;
        // One entry per FILE argument, in their order, so a name repeats where several arguments
        // share one graph.
        std::vector<std::string> fileOf;
        // The same names with repeats removed: for two arguments drawn into one PDF, fileOf is
        // {"g.Pdf", "g.Pdf"} and files() is {"g.Pdf"}.
        std::vector<std::string> files;
    } cases[] = {
        {{"--fit", "a", "b", "c", "--plot", "out/g.svg"},
         PlotFormat::svg,
         {"out/g-1.svg", "out/g-2.svg", "out/g-3.svg"},
         {"out/g-1.svg", "out/g-2.svg", "out/g-3.svg"}},
        {{"--fit", "a", "b", "--plot", "g.Pdf"}, PlotFormat::pdf, {"g.Pdf", "g.Pdf"}, {"g.Pdf"}},
        {{"--fit", "a", "--plot", "g.png"}, PlotFormat::png, {"g.png"}, {"g.png"}},
    };
    // The three cases cover three ways of naming. With several files an SVG gets a number before
    // its extension and keeps its folder, so "out/g.svg" for a, b and c gives g-1, g-2 and g-3
    // under "out/". A PDF is shared by all of its files under the one name given. A single file's
    // PNG keeps its name with no number.
    for (const auto& c : cases) {
        const CommandLine line = parse(c.arguments);
        // A failed ASSERT leaves the whole test, not just this turn of the loop, so the cases
        // after a refused one are not run.
        ASSERT_EQ(line.mode, Mode::Fit) << line.message;
        ASSERT_TRUE(line.fit.plot);
        EXPECT_EQ(line.fit.plot->format, c.format);
        EXPECT_EQ(line.fit.plot->fileOf, c.fileOf);
        // files() is checked apart from fileOf because only the shared PDF tells the two lists
        // apart; in the SVG and PNG cases they are equal.
        EXPECT_EQ(line.fit.plot->files(), c.files);
    }
}

// The models' options as the fit takes them; a model only where one beyond
// the plain decay is asked for.
struct CountingCase {
    // Becomes the test's name through the lambda of the table, so it has to be unique there and
    // use only letters, digits and underscores.
    const char* name;
    std::vector<std::string> arguments;  // after --fit a.txt
    // Every field of the expectation is compared, so a row also states which options must have
    // stayed unset.
    CountingOptions expected;
    // What asksForModel() should answer for these options. It does not follow from the values
    // being nonzero: a background of 0 asks for a model, while "--model one" does not.
    bool model;
};

// Must stay in the namespace of CountingCase for GoogleTest to find it, as with LineCase above.
void PrintTo(const CountingCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountingLines : public ::testing::TestWithParam<CountingCase> {};

// Puts "--fit a.txt" in front of the row's arguments, so the rows hold only the options under test
// and must not name a file of their own.
TEST_P(CountingLines, GiveTheModelAskedFor)
{
    const CountingCase& c = GetParam();
    std::vector<std::string> arguments{"--fit", "a.txt"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine line = parse(arguments);
    ASSERT_EQ(line.mode, Mode::Fit) << line.message;
    // A reference into line, which lives to the end of the test body; it must not be bound to the
    // result of a temporary parse().
    const CountingOptions& counting = line.fit.analysis.counting;
    // These are optionals, so an option that was not given differs from one given as 0: the row
    // "background_of_zero" passes with 0.0 and would fail with an empty value.
    EXPECT_EQ(counting.background, c.expected.background);
    EXPECT_EQ(counting.backgroundError, c.expected.backgroundError);
    EXPECT_EQ(counting.fitBackground, c.expected.fitBackground);
    // Compared exactly, with no tolerance. The text "2.5e-4" has to be read as the very double
    // that the literal 2.5e-4 gives, so a parser that rounds differently in the last bit fails
    // here.
    EXPECT_EQ(counting.deadTime, c.expected.deadTime);
    EXPECT_EQ(counting.interval, c.expected.interval);
    EXPECT_EQ(counting.components, c.expected.components);
    // Asked of the parsed options, not of the expected ones, so the check covers the parser and
    // asksForModel() together.
    EXPECT_EQ(asksForModel(counting), c.model);
    // The options' values, such as the "10" of an interval, must not end up among the files.
    EXPECT_EQ(line.fit.files, (std::vector<std::string>{"a.txt"}));
}

// Lets a table row state all six settings in one call, where {} for a double means that the option
// was not given.
CountingOptions counting(std::optional<double> background, std::optional<double> backgroundError,
                         bool fitBackground, std::optional<double> deadTime,
                         std::optional<double> interval, ComponentCount components)
{
    // The braces fill CountingOptions by position, so this order has to follow its members. Four
    // of the six have the same type, and swapping two of them, say deadTime and interval, would
    // still compile and quietly change what the rows expect.
    return {background, backgroundError, fitBackground, deadTime, interval, components};
}

// Short names for the last column of the table below; they are visible in the rest of this file,
// so a local called one or two would hide them.
constexpr auto one = ComponentCount::one;
constexpr auto two = ComponentCount::two;

// The rows mark where the plain decay ends. No options and "--model one" give equal settings and
// no model; a background of 0, or a dead time of 0 with its interval, already counts as asking for
// one because the option was given. Both spellings of a value, "--interval=10" and "--interval 1",
// appear among them.
INSTANTIATE_TEST_SUITE_P(
    Models, CountingLines,
    ::testing::Values(
        CountingCase{"none", {}, counting({}, {}, false, {}, {}, one), false},
        CountingCase{"model_one_is_the_plain_decay",
                     {"--model", "one"},
                     counting({}, {}, false, {}, {}, one),
                     false},
        CountingCase{"background_of_zero",
                     {"--background", "0"},
                     counting(0.0, {}, false, {}, {}, one),
                     true},
        CountingCase{"background_with_its_error",
                     {"--background=12.5", "--background-error", "0.25"},
                     counting(12.5, 0.25, false, {}, {}, one),
                     true},
        CountingCase{
            "background_fitted", {"--fit-background"}, counting({}, {}, true, {}, {}, one), true},
        CountingCase{"dead_time",
                     {"--dead-time", "2.5e-4", "--interval=10"},
                     counting({}, {}, false, 2.5e-4, 10.0, one),
                     true},
        CountingCase{"dead_time_of_zero",
                     {"--dead-time", "0", "--interval", "1"},
                     counting({}, {}, false, 0.0, 1.0, one),
                     true},
        CountingCase{"two_components_with_everything",
                     {"--model=two", "--fit-background", "--dead-time", "1e-5", "--interval", "3"},
                     counting({}, {}, true, 1e-5, 3.0, two),
                     true}),
    [](const ::testing::TestParamInfo<CountingCase>& info) {
        // The generator has to return a std::string, and name is a plain char pointer, hence the
        // conversion.
        return std::string(info.param.name);
    });

// The graphs' title and the times' unit are the texts given, "--title" with two
// dashes the program's own (with one dash, Qt's for a window), the value taken
// apart or after "=".
struct TextCase {
    const char* name;
    // The whole command line, "--fit" and file included, unlike the arguments of a CountingCase;
    // this lets a row put options before "--fit" or before the file.
    std::vector<std::string> arguments;
    std::string title;
    // Empty when no unit was given, and likewise for the title; an empty text typed by the user is
    // refused with an error, so the two cannot be confused in Mode::Fit.
    std::string unit;
};

// Prints the row's name only, which keeps failure output short; it is found through the namespace
// of TextCase.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlotTexts : public ::testing::TestWithParam<TextCase> {};

// Compares the title and the unit whole, not as parts, so added or trimmed blanks and changed
// bytes fail.
TEST_P(PlotTexts, AreTheTextsGiven)
{
    const TextCase& c = GetParam();
    const CommandLine line = parse(c.arguments);
    ASSERT_EQ(line.mode, Mode::Fit) << line.message;
    EXPECT_EQ(line.fit.plotTitle, c.title);
    // The unit is kept with the analysis settings and the title beside the plot, so the two are
    // read from different places.
    EXPECT_EQ(line.fit.analysis.timeUnit, c.unit);
    // Each row names exactly one file, "a.txt". In "title_like_a_file" the title is "b.txt", which
    // would show up here if it were taken for a file too.
    EXPECT_EQ(line.fit.files, (std::vector<std::string>{"a.txt"}));
}

// "--title=A = b" has to be cut at its first equals sign only, which leaves "A = b" with its
// second sign and blanks. That row also puts both options before "--fit", so their acceptance must
// not depend on the mode having been seen already.
INSTANTIATE_TEST_SUITE_P(
    Texts, PlotTexts,
    ::testing::Values(
        TextCase{"neither", {"--fit", "a.txt"}, "", ""},
        TextCase{"both_apart",
                 {"--fit", "a.txt", "--title", "Распад ¹³⁷Ba", "--time-unit", "мин"},
                 "Распад ¹³⁷Ba",
                 "мин"},
        TextCase{
            "after_equals", {"--title=A = b", "--time-unit=с", "--fit", "a.txt"}, "A = b", "с"},
        TextCase{"title_like_a_file", {"--fit", "--title", "b.txt", "a.txt"}, "b.txt", ""},
        TextCase{"unit_before_a_plot",
                 {"--fit", "a.txt", "--time-unit", "ч", "--plot", "g.svg"},
                 "",
                 "ч"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A file name is the bytes given: none is re-encoded, whether UTF-8 or not.
struct NameCase {
    const char* name;
    // Raw bytes that need not be valid text. The rows contain no zero byte, which could not pass
    // through argv anyway.
    std::string file;
};

// Leaves the file's bytes out and prints only the name, as a row may hold control characters or
// bytes that are not valid UTF-8.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileNames : public ::testing::TestWithParam<NameCase> {};

// Sends one name by four routes: as the report, as the plot, as a bare file after "--", and joined
// to its option by an equals sign.
TEST_P(FileNames, AreTheBytesGiven)
{
    const std::string& file = GetParam().file;
    // The ".png" is needed because a plot with an unknown extension is refused, and the names in
    // the table do not end in a graph's one. The ".r" keeps the report's name apart from the bare
    // file's.
    const CommandLine line =
        parse({"--fit", "a.txt", "--report", file + ".r", "--plot", file + ".png", "--", file});
    ASSERT_EQ(line.mode, Mode::Fit) << line.message;
    // "a.txt" stands before the "--" and the tested name after it, so this also checks that both
    // parts go into one list in order.
    EXPECT_EQ(line.fit.files, (std::vector<std::string>{"a.txt", file}));
    EXPECT_EQ(line.fit.reportFile, file + ".r");
    ASSERT_TRUE(line.fit.plot);
    EXPECT_EQ(line.fit.plot->path, file + ".png");
    // A second line is needed because "--report" may be given only once. With the name a=b "c".txt
    // the argument holds two equals signs, and only the first may split it.
    const CommandLine joined = parse({"--fit", "a.txt", "--report=" + file});
    ASSERT_EQ(joined.mode, Mode::Fit) << joined.message;
    EXPECT_EQ(joined.fit.reportFile, file);
}

// The rows range from plain UTF-8 to bytes that cannot be UTF-8: 0xff and 0xfe never occur in it,
// and 0xd0 alone begins a two-byte character that has no second byte. A parser that decoded and
// encoded names again would replace such bytes and fail the comparison.
INSTANTIATE_TEST_SUITE_P(Bytes, FileNames,
                         ::testing::Values(NameCase{"latin1", "lat\xe9.txt"},
                                           NameCase{"not_utf8_at_all", "\xff\xfe\x80"},
                                           NameCase{"cut_utf8", "\xd0"},
                                           NameCase{"cp1251", "\xe4\xe0\xed\xed\xfb\xe5.txt"},
                                           NameCase{"utf8", "данные № 1.txt"},
                                           NameCase{"control_characters", "a\nb\x1b[31m\t.txt"},
                                           NameCase{"equals_and_quotes", "a=b \"c\".txt"},
                                           NameCase{"a_dash_behind_the_folder", "./-x.txt"}),
                         [](const ::testing::TestParamInfo<NameCase>& info) {
                             // Only the row's name goes into the test's name; the file's bytes
                             // could hold characters that GoogleTest does not accept there.
                             return std::string(info.param.name);
                         });

// Checks the frame that a refusal puts around its text: the program's name in front and the way to
// the help somewhere after it.
TEST(CommandLine, AWrongOneSaysWhereHelpIs)
{
    const CommandLine line = parse({"--nope"});
    ASSERT_EQ(line.mode, Mode::Error);
    // rfind() limited to position 0 can match only at the very start, so this asks whether the
    // message begins with the prefix; find() would also accept it further in.
    EXPECT_EQ(line.message.rfind("decayfit: ", 0), 0U) << line.message;
    EXPECT_NE(line.message.find("decayfit --help"), std::string::npos) << line.message;
    // The help text states the same number, and the row "help_names_the_exit_statuses" looks for
    // it there, so a change of the constant has to be made in the help and in both tests.
    EXPECT_EQ(commandLineErrorStatus, 2);
}

}  // namespace
}  // namespace decayfit
