#include "cli/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHash>
#include <QStringList>
#include <QTranslator>
#include <vector>

#include "plot/decay_plot.h"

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
        "\nКоды завершения: 0 — всё сделано; 1 — ошибка (для --fit: хотя бы один файл не\n"
        "подогнан); 2 — неверная командная строка.\n");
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
    parser.addOptions({help, showVersion, userFolder, fit, report, plot, format});
    parser.addPositionalArgument(QStringLiteral("ФАЙЛ"), QStringLiteral("С --fit: файл отсчётов."),
                                 QStringLiteral("[ФАЙЛ...]"));

    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    if (!list.isEmpty())
        list[0] = QStringLiteral("decayfit");

    CommandLine line;
    const auto error = [&line](const QString& text) {
        line.mode = CommandLine::Mode::Error;
        line.message =
            "decayfit: " + text.toStdString() + "\nСправка о параметрах: decayfit --help\n";
        return line;
    };
    if (!parser.parse(list))
        return error(parser.errorText());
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
        for (const QCommandLineOption* fitOnly : {&report, &plot, &format})
            if (parser.isSet(*fitOnly))
                return error(QStringLiteral("параметр «--%1» действует только вместе с --fit")
                                 .arg(fitOnly->names().constFirst()));
        if (!files.isEmpty())
            return error(QStringLiteral("лишний аргумент «%1»: без --fit программа не берёт файлов")
                             .arg(files.constFirst()));
        line.userFolder = parser.isSet(userFolder);
        return line;
    }
    if (parser.isSet(userFolder))
        return error(QStringLiteral("параметр «--user-folder» не действует вместе с --fit"));
    if (files.isEmpty())
        return error(QStringLiteral("после --fit нужен хотя бы один файл отсчётов"));
    const QString formatName = parser.value(format);
    if (formatName == QLatin1String("text"))
        line.format = OutputFormat::Text;
    else if (formatName == QLatin1String("csv"))
        line.format = OutputFormat::Csv;
    else if (formatName == QLatin1String("json"))
        line.format = OutputFormat::Json;
    else
        return error(QStringLiteral("неизвестный вид вывода «%1»: нужен text, csv или json")
                         .arg(formatName));
    line.mode = CommandLine::Mode::Fit;
    for (const QString& file : files)
        line.files.push_back(file.toStdString());
    line.reportFile = parser.value(report).toStdString();
    line.plotFile = parser.value(plot).toStdString();
    if (parser.isSet(plot) && !plotFormatOf(line.plotFile))
        return error(QStringLiteral("график «%1»: вид файла узнаётся по его окончанию, "
                                    "нужно .svg, .png или .pdf")
                         .arg(parser.value(plot)));
    return line;
}

}  // namespace decayfit
