// The module's one entry: the application, a window for each file, then the
// event loop until the last window is closed.
#include "ui/measurements/measurements_module.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/private_font_cache.h"
#include "runtime/resource_limits.h"
#include "runtime/shown_text.h"
#include "ui/measurements/measurements_window.h"
#include "ui/measurements/user_questions.h"
#include "ui/window_icon.h"

namespace {

QtMessageHandler qtHandler = nullptr;
bool starting = true;

// Address space the window needs beyond what the program has when it
// starts Qt, and once its windows are made: the seed window's figures, and
// the graph's (Qt Charts, the chart's picture) besides. Qt crashes instead of
// failing where these run out.
constexpr std::size_t neededToStart = std::size_t{48} << 20;
constexpr std::size_t neededToShow = std::size_t{16} << 20;
constexpr std::size_t neededForAPlatform = std::size_t{16} << 20;

[[noreturn]] void cannotShow(const std::string& why)
{
    std::fprintf(stderr, "decayfit: окно «Свои измерения» показать нельзя: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

const std::string memoryShort = "недостаточно памяти; подгонка без окна: decayfit --fit ФАЙЛ";

// Qt's messages, as the seed window takes them: a thread that could not
// start ends the program at once; while the application starts, Qt's
// complaints about a missing display become one line and the exit status 1;
// other messages pass, every byte that could drive a terminal escaped.
void windowMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("QThread::start: Thread creation error")))
        cannotShow(memoryShort);
    if (type == QtFatalMsg) {
        if (!decayfit::addressSpaceLeft(neededForAPlatform))
            cannotShow(memoryShort);
        cannotShow("нет дисплея (X-сервер или Wayland недоступен, переменная DISPLAY не "
                   "задана?); подгонка без окна: decayfit --fit ФАЙЛ");
    }
    if (starting && context.category && QByteArray(context.category).startsWith("qt.qpa"))
        return;
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = QString::fromStdString(decayfit::shownText(line.toStdString()));
    qtHandler(type, context, lines.join(QLatin1Char('\n')));
}

// Descriptors, stack and memory, and fontconfig with a cache of the
// program's own, before Qt starts.
std::optional<std::string> startProblem()
{
    if (auto limits = decayfit::meetResourceNeeds(decayfit::windowNeeds))
        return limits;
    if (!decayfit::addressSpaceLeft(neededToStart))
        return memoryShort;
    return decayfit::setUpPrivateFontCache();
}

int runMeasurements(int argc, char** argv, const std::vector<std::string>& files)
{
    if (const auto problem = startProblem())
        cannotShow(*problem);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    qtHandler = qInstallMessageHandler(windowMessages);
    QApplication app(argc, argv);
    starting = false;
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.decayfit"));
    QApplication::setWindowIcon(decayfit::windowIcon());
    // The file dialogs and the boxes' own words in Russian, as the rest of the
    // window, where Qt's translations are installed (qt6-translations-l10n).
    QTranslator qtWords;
    if (qtWords.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtWords);

    decayfit::DialogQuestions questions;
    if (files.empty())
        decayfit::openMeasurementsWindow(questions, QString());
    for (const std::string& file : files)
        decayfit::openMeasurementsWindow(questions, QFile::decodeName(file.c_str()));
    if (!decayfit::addressSpaceLeft(neededToShow))
        cannotShow(memoryShort);
    return QApplication::exec();
}

class QtMeasurementsModule final : public decayfit::MeasurementsModule {
public:
    int run(int argc, char** argv, const std::vector<std::string>& files) const override
    {
        return runMeasurements(argc, argv, files);
    }
};

}  // namespace

extern "C" const decayfit::MeasurementsModule& decayfit_measurements_module()
{
    static const QtMeasurementsModule module;
    return module;
}
