#include "cli/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/stat.h>

#include "cli/option_suggestions.h"
#include "fit/output/decay_plot.h"
#include "plot/plot_file_names.h"
#include "runtime/run_time_error.h"
#include "runtime/shown_text.h"

namespace decayfit {

// The parser is the program's own, not getopt_long's: getopt takes any
// unambiguous prefix of a long option ("--rep"), words its errors in its own
// language, and knows nothing of the one-dash options Qt reads for the
// window; and Qt's parser would load Qt Core for every --fit.

namespace {

const char* const version = DECAYFIT_VERSION;

// The program's options, in the order --help lists them.
struct Option {
    std::string_view name;       // the long name, without its dashes
    char shortName;              // 0 for none
    std::string_view valueName;  // empty for a flag
    std::string_view help;
};

enum OptionIndex {
    help,
    showVersion,
    userFolder,
    open,
    fit,
    report,
    plot,
    format,
    title,
    timeUnit,
    background,
    backgroundError,
    fitBackground,
    deadTime,
    interval,
    model,
    expect,
    expectError,
    summaryPlot,
    summarySort,
};

constexpr Option options[] = {
    {"help", 'h', "", "Показать эту справку и выйти."},
    {"version", 'v', "", "Показать версию программы и выйти."},
    {"user-folder", 0, "",
     "Работать в папке decayfit в папке документов пользователя (её создаёт первый запуск и "
     "кладёт туда копии файлов отсчётов); так программу запускает меню."},
    {"open", 0, "",
     "Открыть окно «Свои измерения» для каждого из файлов отсчётов (без файлов — окно с пустой "
     "таблицей): таблица отсчётов, подгонка, число для отчёта и график, сохранение и экспорт."},
    {"fit", 0, "",
     "Подогнать закон к каждому из файлов отсчётов без окна и вывести таблицу и статистику; "
     "«-» — стандартный ввод."},
    {"report", 0, "ФАЙЛ", "С --fit: записать таблицы всех файлов в ФАЙЛ, как окно пишет res.txt."},
    {"plot", 0, "ФАЙЛ", "С --fit: нарисовать графики в ФАЙЛ (.svg, .png или .pdf)."},
    {"format", 0, "ВИД", "С --fit: вид вывода: text (по умолчанию), csv или json."},
    {"title", 0, "ТЕКСТ", "С --fit: заголовок графиков вместо имени файла отсчётов."},
    {"time-unit", 0, "ЕДИНИЦА",
     "С --fit: единица времени в файлах отсчётов (например, «мин»); её пишут после T и на оси "
     "времени графика."},
    {"background", 0, "B",
     "С --fit: фон, измеренный отдельно, в единицах интенсивностей; пуассоновская подгонка "
     "берёт закон I0·exp(−λx) + B."},
    {"background-error", 0, "S",
     "С --background: погрешность фона (по умолчанию √B, если B — целое число отсчётов, "
     "иначе 0)."},
    {"fit-background", 0, "", "С --fit: фон — свободный параметр пуассоновской подгонки."},
    {"dead-time", 0, "τ",
     "С --fit и --interval: мёртвое время счётчика в секундах (счётчик непродлевающегося "
     "типа)."},
    {"interval", 0, "Δt", "С --dead-time: время счёта одного отсчёта в секундах."},
    {"model", 0, "ВИД",
     "С --fit: one (одна компонента, по умолчанию) или two (две компоненты, два периода "
     "полураспада)."},
    {"expect", 0, "T",
     "С --fit: ожидаемый период полураспада в единицах времени файлов (T1,T2 — с --model two): "
     "у каждого файла z = (T − ожидаемый)/√(σ² + S²), в итоге — файлы с |z| > 3 и среднее "
     "взвешенное."},
    {"expect-error", 0, "S",
     "С --expect: погрешность ожидаемого периода (по умолчанию 0; S1,S2 — для двух)."},
    {"summary-plot", 0, "ФАЙЛ",
     "С --fit: сводный график всех файлов в ФАЙЛ (.svg, .png или .pdf): T каждого с σ, "
     "ожидаемое значение, отмеченные файлы, неподогнанные."},
    {"summary-sort", 0, "ПОРЯДОК",
     "С --summary-plot: порядок строк: given (как даны файлы, по умолчанию) или z (по z, "
     "нужен --expect)."},
};
constexpr std::size_t optionCount = std::size(options);

const Option* findOption(std::string_view name)
{
    for (const Option& option : options)
        if (option.name == name || (name.size() == 1 && option.shortName == name[0]))
            return &option;
    return nullptr;
}

std::size_t characters(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// `text` in lines of at most `width` characters, each after `indent` spaces
// but the first, which follows what the line already holds.
std::string wrapped(std::string_view text, std::size_t indent, std::size_t width)
{
    std::string out;
    std::size_t used = 0;
    while (!text.empty()) {
        const std::size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::size_t length = characters(word);
        if (used > 0 && used + 1 + length > width) {
            out += "\n" + std::string(indent, ' ');
            used = 0;
        } else if (used > 0) {
            out += ' ';
            ++used;
        }
        out += word;
        used += length;
    }
    return out + "\n";
}

std::string helpText()
{
    constexpr std::size_t lineWidth = 79;
    const auto namesOf = [](const Option& option) {
        std::string names;
        if (option.shortName != 0)
            names = {'-', option.shortName, ',', ' '};
        names += "--" + std::string(option.name);
        if (!option.valueName.empty())
            names += " <" + std::string(option.valueName) + ">";
        return names;
    };
    // The options' texts start two blanks after the longest names.
    std::size_t column = 0;
    for (const Option& option : options)
        column = std::max(column, characters(namesOf(option)) + 4);
    std::string text = "Запуск: decayfit [параметры] [ФАЙЛ...]\n"
                       "Период полураспада: подгонка закона радиоактивного распада\n"
                       "y = I0·exp(−0.693·x/T) методом наименьших квадратов по ln y.\n"
                       "\nПараметры:\n";
    const auto entry = [&text, column](const std::string& names, std::string_view help) {
        text += "  " + names;
        const std::size_t width = characters(names) + 2;
        text += std::string(column > width ? column - width : 2, ' ');
        text += wrapped(help, column, lineWidth - column);
    };
    for (const Option& option : options)
        entry(namesOf(option), option.help);
    text += "\nАргументы:\n";
    entry("ФАЙЛ", "С --fit или --open: файл отсчётов.");
    return text
        + "\nБез параметров программа открывает окно в текущей папке: команды «Расчет (Ba)»\n"
          "и «Расчет (Р)» читают input_ba.txt и input_p.txt, таблицы идут в res.txt.\n"
          "С --open открывается окно «Свои измерения»: отсчёты в таблице, подгонка при\n"
          "каждой правке, число для отчёта и график; res.txt оно не трогает.\n"
          "\nФайл отсчётов: сначала число отсчётов n (от 2 до 32767), затем n пар\n"
          "«время, интенсивность»; числа разделяются запятой, пробелом или концом строки,\n"
          "дробная часть отделяется точкой («2,5» — это два числа).\n"
          "\nОкна принимают и стандартные параметры Qt, с одним дефисом (-style fusion,\n"
          "-platform xcb, -reverse, -qwindowtitle ТЕКСТ и другие); с --fit они\n"
          "не принимаются: это ошибка командной строки (код 2).\n"
          "\nСтатистика каждого файла кончается строкой «для отчёта»: T, его σ и 95 %\n"
          "интервал той модели, которую заказали параметры, без них — пуассоновской\n"
          "подгонки, если интенсивности — числа отсчётов, иначе — прямой МНК по ln y.\n"
          "\nКоды завершения: 0 — всё сделано; 1 — ошибка (для --fit: хотя бы один файл не\n"
          "подогнан или не дал периода для отчёта); 2 — неверная командная строка.\n";
}

// The options that every Qt program takes for its window (QGuiApplication's
// and QApplication's, and those of the X11 platform); Qt reads them with one
// dash or two, and those with a value take the next argument or, as marked,
// "=value" as well.
struct QtOption {
    std::string_view name;
    bool value;
    bool valueAfterEquals;
};
constexpr QtOption qtOptions[] = {
    {"platform", true, false},
    {"platformpluginpath", true, false},
    {"platformtheme", true, false},
    {"plugin", true, false},
    {"qwindowgeometry", true, false},
    {"qwindowicon", true, false},
    {"qwindowtitle", true, false},
    {"session", true, false},
    {"display", true, false},
    {"geometry", true, false},
    {"title", true, false},
    {"icon", true, false},
    {"name", true, false},
    {"style", true, true},
    {"stylesheet", true, true},
    {"qmljsdebugger", false, true},
    {"reverse", false, false},
    {"widgetcount", false, false},
    {"nograb", false, false},
    {"dograb", false, false},
    {"visual", true, false},
};

bool startsWith(std::string_view text, std::string_view start)
{
    return text.substr(0, start.size()) == start;
}

struct QtOptions {
    std::vector<std::string> rest;  // the arguments without Qt's options
    std::string first;              // the first of Qt's options given, or empty
    std::string missingValue;       // a Qt option given last without its value
};

// Takes Qt's options out of the arguments before the program's parser sees
// them (up to "--", and never the value of one of the program's options).
QtOptions takeQtOptions(const std::vector<std::string>& arguments)
{
    QtOptions taken;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || i == 0 || argument.size() < 2 || argument[0] != '-') {
            taken.rest.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            taken.rest.push_back(argument);
            continue;
        }
        const bool twoDashes = startsWith(argument, "--");
        const std::string_view word = std::string_view(argument).substr(twoDashes ? 2 : 1);
        const std::string_view name = word.substr(0, word.find('='));
        const bool equals = name.size() < word.size();
        const auto qt = std::find_if(std::begin(qtOptions), std::end(qtOptions),
                                     [&](const QtOption& o) { return name == o.name; });
        // Two dashes and a name of the program's own (--title) make it the program's.
        const Option* programs = twoDashes ? findOption(name) : nullptr;
        if (programs || qt == std::end(qtOptions) || (equals && !qt->valueAfterEquals)) {
            taken.rest.push_back(argument);
            // A value given apart to one of the program's options is no option.
            if (programs && !equals && !programs->valueName.empty() && i + 1 < arguments.size())
                taken.rest.push_back(arguments[++i]);
            continue;
        }
        if (taken.first.empty())
            taken.first = argument;
        if (qt->value && !equals) {
            if (i + 1 == arguments.size())
                taken.missingValue = argument;
            ++i;
        }
    }
    return taken;
}

// Whether an argument is most likely a file's name: a file of that name is
// there, or it has a dot or a slash ("-x.txt", "--data/a.txt").
bool looksLikeFile(const std::string& argument)
{
    struct stat status {};
    return argument.find_first_of("./") != std::string::npos
        || ::stat(argument.c_str(), &status) == 0;
}

// The option that `name` (without dashes) most likely misspells, as it is
// written: the program's with two dashes, Qt's for the window with one.
std::optional<std::string> suggestedOption(std::string_view name)
{
    std::vector<std::string_view> names;
    for (const Option& option : options)
        names.push_back(option.name);
    const std::size_t programs = names.size();
    for (const QtOption& option : qtOptions)
        names.push_back(option.name);
    const std::optional<std::size_t> nearest = nearestName(name, names);
    if (!nearest)
        return std::nullopt;
    return (*nearest < programs ? "--" : "-") + std::string(names[*nearest]);
}

std::string fileNameHint(const std::string& given)
{
    return "; файл, имя которого начинается с «-», пишется как «./" + given + "» или после «--»";
}

// What is wrong with an option the program does not know, with the slips
// behind most of them: a letter wrong or missing, one dash for two, and a
// file named "-..." (hinted only where the argument looks like one).
std::string unknownOptionText(const std::string& argument)
{
    // Shown escaped: an argument can hold bytes that would drive the terminal.
    const std::string given = shownText(argument);
    const bool twoDashes = startsWith(argument, "--");
    const std::string_view body = std::string_view(argument).substr(twoDashes ? 2 : 1);
    const std::string_view name = body.substr(0, body.find('='));
    if (!twoDashes && name.size() > 1 && findOption(name))
        return "параметр «" + given + "» пишется с двумя дефисами: «-" + given + "»";
    const std::string file = looksLikeFile(argument) ? fileNameHint(given) : std::string();
    // A name that is known but not so (Qt's "-reverse=1") is no misspelling.
    const std::optional<std::string> near = suggestedOption(name);
    const bool suggested = near && near->substr(near->find_first_not_of('-')) != name;
    std::string text = suggested ? given + ": нет такого параметра; может быть, " + *near + "?"
                                 : "неизвестный параметр «" + given + "»";
    if (!twoDashes)
        text += std::string(suggested ? " У" : "; у")
            + " параметров программы два дефиса (их список — в decayfit --help), один — "
              "только у параметров Qt для окна (-style, -platform и других)";
    return text + file;
}

// An argument that begins with a typeset dash where a hyphen belongs
// (copied from a PDF or a word processor), named with the option it stands
// for; nothing for any other argument, and for a file of that name.
std::optional<std::string> typesetDashText(const std::string& argument)
{
    const std::optional<TypesetDashes> dashes = typesetDashes(argument);
    struct stat status {};
    if (!dashes || ::stat(argument.c_str(), &status) == 0)
        return std::nullopt;
    const std::string given = inQuotes(argument);
    const std::string rest(dashes->rest);
    if (rest.empty())
        return given + " — тире, а не дефис; стандартный ввод пишется дефисом: «-»";
    const std::string name = rest.substr(0, rest.find('='));
    const bool shortName = name.size() == 1 && findOption(name);
    std::string meant = (shortName ? "-" : "--") + rest;
    if (!shortName && !findOption(name))
        if (const std::optional<std::string> near = suggestedOption(name))
            meant += " (такого параметра нет; может быть, " + *near + "?)";
    return given + " начинается с тире; параметры пишутся через дефисы: " + shownText(meant);
}

// The value of a numeric option: a finite number, or the message that says
// what is wrong with it (its range is the models' to check).
struct NumberValue {
    double value = 0.0;
    std::string error;
};

NumberValue numberOf(std::string_view option, const std::string& text)
{
    NumberValue number;
    const std::string given = "«--" + std::string(option) + "»";
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data(), end, number.value);
    if (text.empty() || fault == std::errc::invalid_argument || stop != end)
        number.error = "после " + given + " нужно число, а дано " + inQuotes(text);
    else if (fault == std::errc::result_out_of_range || !std::isfinite(number.value))
        number.error = "значение " + given + " " + inQuotes(text)
            + " — не конечное число (или вне диапазона чисел)";
    return number;
}

// The arguments as the parser found them: each option's values in order
// (a flag's value is empty), and the files.
struct ParsedArguments {
    std::vector<std::string> values[optionCount];
    std::vector<std::string> files;
    std::string unknown;  // the message of the first option the program does not know
    std::string error;    // the first other fault
    bool isSet(OptionIndex option) const { return !values[option].empty(); }
    std::string value(OptionIndex option) const
    {
        return values[option].empty() ? std::string{} : values[option].back();
    }
};

// "--name", "--name=value", "--name value", "-h", "-hv" (short flags
// together), "--" ending the options, options and files in any order.
ParsedArguments parseArguments(const std::vector<std::string>& arguments)
{
    ParsedArguments parsed;
    const auto fault = [&parsed](std::string text) {
        if (parsed.error.empty())
            parsed.error = std::move(text);
    };
    const auto take = [&](const Option& option, std::string value) {
        parsed.values[&option - options].push_back(std::move(value));
    };
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") {
            parsed.files.insert(parsed.files.end(), arguments.begin() + static_cast<long>(i) + 1,
                                arguments.end());
            break;
        }
        if (const auto dashed = typesetDashText(argument)) {
            if (parsed.unknown.empty())
                parsed.unknown = *dashed;
            continue;
        }
        if (argument.size() < 2 || argument[0] != '-') {
            parsed.files.push_back(argument);
            continue;
        }
        if (startsWith(argument, "--")) {
            const std::size_t equals = argument.find('=');
            const std::string name =
                argument.substr(2, equals == std::string::npos ? equals : equals - 2);
            const Option* option = findOption(name);
            if (!option) {
                if (parsed.unknown.empty())
                    parsed.unknown = unknownOptionText(argument);
                continue;
            }
            if (option->valueName.empty()) {
                if (equals != std::string::npos)
                    fault("у «--" + name + "» не бывает значения");
                take(*option, {});
            } else if (equals != std::string::npos) {
                take(*option, argument.substr(equals + 1));
            } else if (i + 1 < arguments.size()) {
                take(*option, arguments[++i]);
            } else {
                fault("после «--" + name + "» нужно значение");
            }
            continue;
        }
        for (std::size_t k = 1; k < argument.size(); ++k) {
            const Option* option = argument[k] == '=' ? nullptr : findOption(argument.substr(k, 1));
            if (!option) {
                if (parsed.unknown.empty())
                    parsed.unknown = unknownOptionText(argument);
                break;
            }
            take(*option, {});
            if (k + 1 < argument.size() && argument[k + 1] == '=') {
                fault("у «-" + std::string(1, argument[k]) + "» не бывает значения");
                break;
            }
        }
    }
    return parsed;
}

std::string nameOf(OptionIndex option)
{
    return std::string(options[option].name);
}

// The options that go with --fit.
constexpr OptionIndex fitOptions[] = {
    report,   plot,     format, title,  timeUnit,    background,  backgroundError, fitBackground,
    deadTime, interval, model,  expect, expectError, summaryPlot, summarySort};

// A title or a time unit longer than a graph shows (see plotTitleLimit).
std::string textLengthProblem(const ParsedArguments& parsed)
{
    for (const auto& [text, limit] :
         {std::pair(title, plotTitleLimit), std::pair(timeUnit, plotTimeUnitLimit)})
        if (const std::size_t length = characters(shownText(parsed.value(text))); length > limit)
            return "текст после «--" + nameOf(text) + "» длиной " + std::to_string(length)
                + " знаков, а можно не больше " + std::to_string(limit);
    return {};
}

// The faults of the arguments that name files, texts and the format.
std::string namesProblem(const ParsedArguments& parsed)
{
    if (parsed.files.empty())
        return "после --fit нужен хотя бы один файл отсчётов";
    // A second value of an option would silently win over the first.
    for (const OptionIndex once : fitOptions)
        if (parsed.values[once].size() > 1)
            return "параметр «--" + nameOf(once)
                + "» дан больше одного раза, а берётся только один";
    for (const OptionIndex file : {report, plot, summaryPlot}) {
        if (!parsed.isSet(file))
            continue;
        const std::string option = "после «--" + nameOf(file) + "»";
        const std::string value = parsed.value(file);
        if (value.empty())
            return option + " нужно имя файла, а дана пустая строка";
        // The option takes the next argument whatever it is: "--report --plot g.png"
        // would write the report to a file named "--plot".
        if (value.size() > 1 && value[0] == '-')
            return option + " нужно имя файла, а дано " + inQuotes(value)
                + "; файл, имя которого начинается с «-», пишется как " + inQuotes("./" + value);
    }
    for (const OptionIndex text : {title, timeUnit})
        if (parsed.isSet(text) && parsed.value(text).empty())
            return "после «--" + nameOf(text) + "» нужен текст, а дана пустая строка";
    if (std::string problem = textLengthProblem(parsed); !problem.empty())
        return problem;
    if (std::count(parsed.files.begin(), parsed.files.end(), "-") > 1)
        return "«-» (стандартный ввод) дан больше одного раза, а прочесть его можно только один "
               "раз";
    return {};
}

std::string formatOf(const ParsedArguments& parsed, OutputFormat& format)
{
    const std::string name =
        parsed.isSet(decayfit::format) ? parsed.value(decayfit::format) : "text";
    if (name == "text")
        format = OutputFormat::text;
    else if (name == "csv")
        format = OutputFormat::csv;
    else if (name == "json")
        format = OutputFormat::json;
    else
        return "неизвестный вид вывода " + inQuotes(name) + ": нужен text, csv или json";
    return {};
}

// The models' options: each a number of its own, and together a model that
// exists (the one check of fit/, which words each rule).
std::string countingOf(const ParsedArguments& parsed, CountingOptions& counting)
{
    const struct {
        OptionIndex option;
        std::optional<double>& to;
    } numbers[] = {{background, counting.background},
                   {backgroundError, counting.backgroundError},
                   {deadTime, counting.deadTime},
                   {interval, counting.interval}};
    for (const auto& number : numbers) {
        if (!parsed.isSet(number.option))
            continue;
        const NumberValue value =
            numberOf(options[number.option].name, parsed.value(number.option));
        if (!value.error.empty())
            return value.error;
        number.to = value.value;
    }
    counting.fitBackground = parsed.isSet(fitBackground);
    if (parsed.isSet(model)) {
        const std::string modelName = parsed.value(model);
        if (modelName == "two")
            counting.components = ComponentCount::two;
        else if (modelName != "one")
            return "неизвестная модель «--model» " + inQuotes(modelName) + ": нужна one или two";
    }
    return countingOptionsProblem(counting).value_or(std::string());
}

// What is wrong with the name of a graph: an extension that names no
// format. Most often the name is a sample file's, which the option took for
// the graph ("--fit --plot a.txt b.txt"), and the message says so.
std::string graphNameProblem(const char* option, const std::string& path)
{
    if (plotFormatOf(path))
        return {};
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    return std::string("после «--") + option + "» идёт имя графика, и графиком стал бы "
        + inQuotes(path)
        + (exists ? " — а такой файл уже есть (не файл ли это отсчётов? они пишутся после --fit)"
                  : std::string())
        + "; вид графика узнаётся по окончанию имени: нужно .svg, .png или .pdf";
}

// The graphs' targets: the format from the extension and each file's name,
// worked out once.
std::string plotTargetsOf(const std::string& path, std::size_t files,
                          std::optional<PlotTargets>& targets)
{
    if (std::string problem = graphNameProblem("plot", path); !problem.empty())
        return problem;
    const std::optional<PlotFormat> format = plotFormatOf(path);
    PlotTargets& plot = targets.emplace();
    plot.path = path;
    plot.format = *format;
    for (std::size_t k = 0; k < files; ++k)
        plot.fileOf.push_back(plotFilePath(path, k, files));
    return {};
}

// The numbers of a list option ("24.6,142"), each checked as a number.
std::string numbersOf(OptionIndex option, const ParsedArguments& parsed, std::vector<double>& to)
{
    const std::string text = parsed.value(option);
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const NumberValue value = numberOf(options[option].name, text.substr(start, comma - start));
        if (!value.error.empty() && text.find(',') != std::string::npos)
            return "после «--" + nameOf(option) + "» нужно число или два через запятую, а дано "
                + inQuotes(text);
        if (!value.error.empty())
            return value.error;
        to.push_back(value.value);
        if (comma == std::string::npos)
            return {};
        start = comma + 1;
    }
}

// --expect and --expect-error: numbers, and values the model can be
// compared with (the one check of fit/, which words each rule).
std::string expectedOf(const ParsedArguments& parsed, AnalysisOptions& analysis)
{
    if (!parsed.isSet(expect) && !parsed.isSet(expectError))
        return {};
    ExpectedHalfLives expected;
    if (parsed.isSet(expect))
        if (std::string problem = numbersOf(expect, parsed, expected.values); !problem.empty())
            return problem;
    if (parsed.isSet(expectError))
        if (std::string problem = numbersOf(expectError, parsed, expected.errors); !problem.empty())
            return problem;
    if (auto problem = expectedProblem(expected, analysis.counting))
        return *problem;
    analysis.expected = checkedExpected(std::move(expected));
    return {};
}

std::string summaryOf(const ParsedArguments& parsed, FitRequest& request)
{
    if (parsed.isSet(summaryPlot)) {
        request.summaryPlot = parsed.value(summaryPlot);
        if (std::string problem = graphNameProblem("summary-plot", request.summaryPlot);
            !problem.empty())
            return problem;
    }
    if (!parsed.isSet(summarySort))
        return {};
    const std::string order = parsed.value(summarySort);
    if (!parsed.isSet(summaryPlot))
        return "«--summary-sort» — порядок строк сводного графика; без «--summary-plot» он не "
               "действует";
    if (order == "z") {
        if (!request.analysis.expected)
            return "«--summary-sort z» сортирует по z, а z считается от ожидаемого периода: "
                   "дайте и «--expect»";
        request.summarySort = SummarySort::z;
    } else if (order != "given") {
        return "неизвестный порядок «--summary-sort» " + inQuotes(order) + ": нужен given или z";
    }
    return {};
}

std::string fitRequestOf(const ParsedArguments& parsed, FitRequest& request)
{
    if (std::string problem = namesProblem(parsed); !problem.empty())
        return problem;
    if (std::string problem = formatOf(parsed, request.format); !problem.empty())
        return problem;
    if (std::string problem = countingOf(parsed, request.analysis.counting); !problem.empty())
        return problem;
    if (std::string problem = expectedOf(parsed, request.analysis); !problem.empty())
        return problem;
    if (std::string problem = summaryOf(parsed, request); !problem.empty())
        return problem;
    request.files = parsed.files;
    request.reportFile = parsed.value(report);
    request.plotTitle = parsed.value(title);
    request.analysis.timeUnit = parsed.value(timeUnit);
    if (parsed.isSet(plot))
        return plotTargetsOf(parsed.value(plot), parsed.files.size(), request.plot);
    return {};
}

// --open [FILE...]: a window each; Qt's options go to the windows.
template <class Error>
CommandLine openLineOf(const ParsedArguments& parsed, CommandLine& line, const Error& error)
{
    if (parsed.isSet(fit))
        return error("«--open» открывает окно, а «--fit» подгоняет файлы без окна: нужно одно из "
                     "двух");
    if (parsed.isSet(userFolder))
        return error("параметр «--user-folder» не берётся вместе с --open: окно «Свои "
                     "измерения» открывает файлы там, где они есть");
    for (const OptionIndex fitOnly : fitOptions)
        if (parsed.isSet(fitOnly))
            return error("параметр «--" + nameOf(fitOnly) + "» действует только вместе с --fit");
    if (std::count(parsed.files.begin(), parsed.files.end(), "-") > 0)
        return error("окно открывает файлы, а «-» (стандартный ввод) — не файл; его подгоняет "
                     "decayfit --fit -");
    line.mode = CommandLine::Mode::Open;
    line.openFiles = parsed.files;
    return line;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv)
{
    CommandLine line;
    const auto error = [&line](const std::string& text) {
        line.mode = CommandLine::Mode::Error;
        line.message = "decayfit: " + text + "\nСправка о параметрах: decayfit --help\n";
        return line;
    };
    const QtOptions qt = takeQtOptions(std::vector<std::string>(argv, argv + argc));
    if (!qt.missingValue.empty())
        return error("после «" + shownText(qt.missingValue) + "» нужно значение");
    const ParsedArguments parsed = parseArguments(qt.rest);
    if (!parsed.unknown.empty())
        return error(parsed.unknown);
    if (!parsed.error.empty())
        return error(parsed.error);
    if (parsed.isSet(help)) {
        line.mode = CommandLine::Mode::Message;
        line.message = helpText();
        return line;
    }
    if (parsed.isSet(showVersion)) {
        line.mode = CommandLine::Mode::Message;
        line.message = std::string("decayfit ") + version + "\n";
        return line;
    }
    if (parsed.isSet(open))
        return openLineOf(parsed, line, error);
    if (!parsed.isSet(fit)) {
        for (const OptionIndex fitOnly : fitOptions)
            if (parsed.isSet(fitOnly))
                return error("параметр «--" + nameOf(fitOnly)
                             + "» действует только вместе с --fit");
        if (!parsed.files.empty())
            return error("лишний аргумент " + inQuotes(parsed.files.front())
                         + ": без --fit программа не берёт файлов");
        line.userFolder = parsed.isSet(userFolder);
        return line;
    }
    if (parsed.isSet(userFolder))
        return error("параметр «--user-folder» не берётся вместе с --fit: с --fit окна нет");
    if (!qt.first.empty())
        return error(
            "«" + shownText(qt.first)
            + "» — параметр Qt для окна, а с --fit окна нет: вместе с --fit он не берётся");
    std::string problem = fitRequestOf(parsed, line.fit);
    if (!problem.empty())
        return error(problem);
    line.mode = CommandLine::Mode::Fit;
    return line;
}

std::vector<std::string> PlotTargets::files() const
{
    if (oneFileForAll())
        return {path};
    return fileOf;
}

}  // namespace decayfit
