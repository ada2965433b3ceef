#include "cli/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QTranslator>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "plot/plot_file_names.h"
#include "runtime/run_time_error.h"
#include "runtime/shown_text.h"

namespace decayfit {

namespace {

// Qt's own words of the parser (its usage line, headings and errors) in
// Russian: the program's texts are Russian throughout, and Qt's catalogue
// of translations is not a package the program may rely on.
class ParserWords : public QTranslator {
public:
    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        static const QHash<QByteArray, QString> words{
            {"Usage: %1", QStringLiteral("Запуск: %1")},
            {"[options]", QStringLiteral("[параметры]")},
            {"Options:", QStringLiteral("Параметры:")},
            {"Arguments:", QStringLiteral("Аргументы:")},
            {"Unknown option '%1'.", QStringLiteral("неизвестный параметр «%1»")},
            {"Unknown options: %1.", QStringLiteral("неизвестные параметры: %1")},
            {"Missing value after '%1'.", QStringLiteral("после «%1» нужно значение")},
            {"Unexpected value after '%1'.", QStringLiteral("у «%1» не бывает значения")},
        };
        if (qstrcmp(context, "QCommandLineParser") != 0)
            return {};
        return words.value(QByteArray(sourceText));
    }
};

const char* const version = "1.0.0";

QString helpEnd()
{
    return QStringLiteral(
        "\nБез параметров программа открывает окно в текущей папке: команды «Расчет (Ba)»\n"
        "и «Расчет (Р)» читают input_ba.txt и input_p.txt, таблицы идут в res.txt.\n"
        "\nФайл отсчётов: сначала число отсчётов n (от 2 до 32767), затем n пар\n"
        "«время, интенсивность»; числа разделяются запятой, пробелом или концом строки,\n"
        "дробная часть отделяется точкой («2,5» — это два числа).\n"
        "\nОкно принимает и стандартные параметры Qt, с одним дефисом (-style fusion,\n"
        "-platform xcb, -reverse, -qwindowtitle ТЕКСТ и другие); с --fit они не действуют.\n"
        "\nКоды завершения: 0 — всё сделано; 1 — ошибка (для --fit: хотя бы один файл не\n"
        "подогнан); 2 — неверная командная строка.\n");
}

// An argument as Qt's parser sees it: one character per byte, so that every
// name taken from it turns back into exactly the bytes given (argv is never
// re-encoded, and a name need not be UTF-8).
QString argumentText(const char* argument)
{
    return QString::fromLatin1(argument);
}

std::string bytesOf(const QString& argument)
{
    return argument.toLatin1().toStdString();
}

// The first argument that the parser took for an option it does not know,
// found by the parser's own rules: "--" ends the options, a value follows
// its option, and "-abc" is the short options a, b and c.
std::optional<QString> unknownOption(const QStringList& arguments,
                                     const QList<QCommandLineOption>& options)
{
    const auto find = [&options](const QString& name) -> const QCommandLineOption* {
        for (const QCommandLineOption& option : options)
            if (option.names().contains(name))
                return &option;
        return nullptr;
    };
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (argument.startsWith(QLatin1String("--"))) {
            const qsizetype equals = argument.indexOf(u'=');
            const QCommandLineOption* option = find(argument.mid(2, equals < 0 ? -1 : equals - 2));
            if (option == nullptr)
                return argument;
            if (equals < 0 && !option->valueName().isEmpty())
                ++i;
        } else if (argument.startsWith(u'-') && argument.size() > 1) {
            for (qsizetype k = 1; k < argument.size(); ++k) {
                const QCommandLineOption* option = find(argument.mid(k, 1));
                if (option == nullptr)
                    return argument;
                if (!option->valueName().isEmpty()) {
                    i += k + 1 == argument.size() ? 1 : 0;
                    break;
                }
                if (k + 1 < argument.size() && argument[k + 1] == u'=')
                    break;
            }
        }
    }
    return std::nullopt;
}

// The options that every Qt program takes for its window (QGuiApplication's
// and QApplication's, and those of the X11 platform); Qt reads them with one
// dash or two, and those with a value take the next argument or, as marked,
// "=value" as well.
struct QtOption {
    const char* name;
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

struct QtOptions {
    QStringList rest;      // the arguments without Qt's options
    QString first;         // the first of Qt's options given, or empty
    QString missingValue;  // a Qt option given last without its value
};

// Takes Qt's options out of the arguments before the program's parser sees
// them (up to "--", and never the value of one of the program's options).
QtOptions takeQtOptions(const QStringList& arguments, const QList<QCommandLineOption>& options)
{
    QtOptions taken;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || i == 0 || !argument.startsWith(u'-') || argument.size() < 2) {
            taken.rest << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            taken.rest << argument;
            continue;
        }
        const QString word = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const QString name = word.section(u'=', 0, 0);
        const bool equals = word.contains(u'=');
        const auto qt =
            std::find_if(std::begin(qtOptions), std::end(qtOptions),
                         [&](const QtOption& o) { return name == QLatin1String(o.name); });
        // Two dashes and a name of the program's own (--title) make it the program's.
        const bool programs = argument.startsWith(QLatin1String("--"))
            && std::any_of(options.begin(), options.end(), [&name](const QCommandLineOption& o) {
                                  return o.names().contains(name);
                              });
        if (programs || qt == std::end(qtOptions) || (equals && !qt->valueAfterEquals)) {
            taken.rest << argument;
            // A value given apart to one of the program's options is no option.
            if (argument.startsWith(QLatin1String("--")) && !equals)
                for (const QCommandLineOption& option : options)
                    if (option.names().contains(name) && !option.valueName().isEmpty()
                        && i + 1 < arguments.size())
                        taken.rest << arguments[++i];
            continue;
        }
        if (taken.first.isEmpty())
            taken.first = argument;
        if (qt->value && !equals) {
            if (i + 1 == arguments.size())
                taken.missingValue = argument;
            ++i;
        }
    }
    return taken;
}

// What is wrong with an option the program does not know, with the two
// slips behind most of them: one dash for two, and a file named "-...".
std::string unknownOptionText(const QString& argument, const QList<QCommandLineOption>& options)
{
    // Shown escaped: an argument can hold bytes that would drive the terminal.
    const std::string given = shownText(bytesOf(argument));
    const QString word = argument.mid(1).section(u'=', 0, 0);
    const bool oneDashForTwo = !argument.startsWith(QLatin1String("--")) && word.size() > 1
        && std::any_of(options.begin(), options.end(), [&word](const QCommandLineOption& option) {
               return option.names().contains(word);
           });
    if (oneDashForTwo)
        return "параметр «" + given + "» пишется с двумя дефисами: «-" + given + "»";
    std::string text = "неизвестный параметр «" + given + "»";
    if (!argument.startsWith(QLatin1String("--")))
        text += "; у параметров программы два дефиса (их список — в decayfit --help), один — "
                "только у параметров Qt для окна (-style, -platform и других)";
    return text + "; файл, имя которого начинается с «-», пишется как «./" + given
        + "» или после «--»";
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv)
{
    // A core application for the parser's words alone; it goes with this
    // function, and the window or the plot make their own later.
    char name[] = "decayfit";
    std::vector<char*> arguments(argv, argv + argc);
    if (!arguments.empty())
        arguments[0] = name;
    int count = argc;
    const QCoreApplication application(count, arguments.data());
    QCoreApplication::setApplicationName(QStringLiteral("decayfit"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(version));
    ParserWords words;
    QCoreApplication::installTranslator(&words);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Период полураспада: подгонка закона радиоактивного распада y = I0·exp(−0.693·x/T)\n"
        "методом наименьших квадратов по ln y."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку и выйти."));
    const QCommandLineOption showVersion({QStringLiteral("v"), QStringLiteral("version")},
                                         QStringLiteral("Показать версию программы и выйти."));
    const QCommandLineOption userFolder(
        QStringLiteral("user-folder"),
        QStringLiteral("Работать в папке decayfit в папке документов пользователя (её создаёт "
                       "первый запуск и кладёт туда копии файлов отсчётов); так программу "
                       "запускает меню."));
    const QCommandLineOption fit(
        QStringLiteral("fit"),
        QStringLiteral("Подогнать закон к каждому из файлов отсчётов без окна и вывести "
                       "таблицу и статистику; «-» — стандартный ввод."));
    const QCommandLineOption report(
        {QStringLiteral("report")},
        QStringLiteral("С --fit: записать таблицы всех файлов в ФАЙЛ, как окно пишет res.txt."),
        QStringLiteral("ФАЙЛ"));
    const QCommandLineOption plot(
        {QStringLiteral("plot")},
        QStringLiteral("С --fit: нарисовать графики в ФАЙЛ (.svg, .png или .pdf)."),
        QStringLiteral("ФАЙЛ"));
    const QCommandLineOption format(
        {QStringLiteral("format")},
        QStringLiteral("С --fit: вид вывода: text (по умолчанию), csv или json."),
        QStringLiteral("ВИД"), QStringLiteral("text"));
    const QCommandLineOption title(
        {QStringLiteral("title")},
        QStringLiteral("С --fit: заголовок графиков вместо имени файла отсчётов."),
        QStringLiteral("ТЕКСТ"));
    const QCommandLineOption timeUnit(
        {QStringLiteral("time-unit")},
        QStringLiteral("С --fit: единица времени в файлах отсчётов (например, «мин»); "
                       "её пишут после T и на оси времени графика."),
        QStringLiteral("ЕДИНИЦА"));
    const QList<QCommandLineOption> options{help, showVersion, userFolder, fit,     report,
                                            plot, format,      title,      timeUnit};
    parser.addOptions(options);
    parser.addPositionalArgument(QStringLiteral("ФАЙЛ"), QStringLiteral("С --fit: файл отсчётов."),
                                 QStringLiteral("[ФАЙЛ...]"));

    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << argumentText(argv[i]);
    if (!list.isEmpty())
        list[0] = QStringLiteral("decayfit");

    CommandLine line;
    const auto error = [&line](const std::string& text) {
        line.mode = CommandLine::Mode::Error;
        line.message = "decayfit: " + text + "\nСправка о параметрах: decayfit --help\n";
        return line;
    };
    const QtOptions qt = takeQtOptions(list, options);
    if (!qt.missingValue.isEmpty())
        return error("после «" + bytesOf(qt.missingValue) + "» нужно значение");
    list = qt.rest;
    if (!parser.parse(list)) {
        if (!parser.unknownOptionNames().isEmpty())
            if (const auto unknown = unknownOption(list, options))
                return error(unknownOptionText(*unknown, options));
        return error(parser.errorText().toStdString());
    }
    if (parser.isSet(help)) {
        line.mode = CommandLine::Mode::Message;
        line.message = (parser.helpText() + helpEnd()).toStdString();
        return line;
    }
    if (parser.isSet(showVersion)) {
        line.mode = CommandLine::Mode::Message;
        line.message = std::string("decayfit ") + version + "\n";
        return line;
    }
    const QStringList files = parser.positionalArguments();
    if (!parser.isSet(fit)) {
        for (const QCommandLineOption* fitOnly : {&report, &plot, &format, &title, &timeUnit})
            if (parser.isSet(*fitOnly))
                return error("параметр «--" + fitOnly->names().constFirst().toStdString()
                             + "» действует только вместе с --fit");
        if (!files.isEmpty())
            return error("лишний аргумент " + inQuotes(bytesOf(files.constFirst()))
                         + ": без --fit программа не берёт файлов");
        line.userFolder = parser.isSet(userFolder);
        return line;
    }
    if (parser.isSet(userFolder))
        return error("параметр «--user-folder» не действует вместе с --fit");
    if (!qt.first.isEmpty())
        return error("«" + bytesOf(qt.first)
                     + "» — параметр Qt для окна, а с --fit окна нет; он не действует вместе с "
                       "--fit");
    if (files.isEmpty())
        return error("после --fit нужен хотя бы один файл отсчётов");
    // A second --report, --plot, --format, --title or --time-unit would silently
    // win over the first.
    for (const QCommandLineOption* once : {&report, &plot, &format, &title, &timeUnit})
        if (parser.values(*once).size() > 1)
            return error("параметр «--" + once->names().constFirst().toStdString()
                         + "» дан больше одного раза, а берётся только один");
    for (const QCommandLineOption* file : {&report, &plot}) {
        if (!parser.isSet(*file))
            continue;
        const std::string option = "после «--" + file->names().constFirst().toStdString() + "»";
        const QString value = parser.value(*file);
        if (value.isEmpty())
            return error(option + " нужно имя файла, а дана пустая строка");
        // The parser takes the next argument whatever it is: "--report --plot g.png"
        // would write the report to a file named "--plot".
        if (value.startsWith(u'-') && value.size() > 1)
            return error(option + " нужно имя файла, а дано " + inQuotes(bytesOf(value))
                         + "; файл, имя которого начинается с «-», пишется как "
                         + inQuotes("./" + bytesOf(value)));
    }
    for (const QCommandLineOption* text : {&title, &timeUnit})
        if (parser.isSet(*text) && parser.value(*text).isEmpty())
            return error("после «--" + text->names().constFirst().toStdString()
                         + "» нужен текст, а дана пустая строка");
    if (files.count(QStringLiteral("-")) > 1)
        return error("«-» (стандартный ввод) дан больше одного раза, а прочесть его можно "
                     "только один раз");
    const QString formatName = parser.value(format);
    if (formatName == QLatin1String("text"))
        line.format = OutputFormat::Text;
    else if (formatName == QLatin1String("csv"))
        line.format = OutputFormat::Csv;
    else if (formatName == QLatin1String("json"))
        line.format = OutputFormat::Json;
    else
        return error("неизвестный вид вывода " + inQuotes(bytesOf(formatName))
                     + ": нужен text, csv или json");
    line.mode = CommandLine::Mode::Fit;
    for (const QString& file : files)
        line.files.push_back(bytesOf(file));
    line.reportFile = bytesOf(parser.value(report));
    line.plotFile = bytesOf(parser.value(plot));
    line.plotTitle = bytesOf(parser.value(title));
    line.timeUnit = bytesOf(parser.value(timeUnit));
    if (parser.isSet(plot) && !plotFormatOf(line.plotFile))
        return error("график " + inQuotes(line.plotFile)
                     + ": вид файла узнаётся по его окончанию, нужно .svg, .png или .pdf");
    return line;
}

}  // namespace decayfit
