#include "ui/window_start.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "runtime/private_font_cache.h"
#include "runtime/resource_limits.h"
#include "runtime/shown_text.h"
#include "ui/window_icon.h"

namespace decayfit {

namespace {

QtMessageHandler qtHandler = nullptr;
bool starting = true;
WindowStart current{"окно", 0, 0};

// Below this, a platform that would not start was short of memory, not of a display.
constexpr std::size_t neededForAPlatform = std::size_t{16} << 20;

const std::string memoryShort = "недостаточно памяти; подгонка без окна: decayfit --fit ФАЙЛ";

// Qt's messages for as long as the windows run. A thread of Qt's that could
// not start (memory short) would keep a later call waiting for ever: the
// program ends at once, saying why. While the application starts, Qt's
// complaints about a missing display (several warnings, then a fatal error
// and an abort with a core) become one line and the exit status 1. Other
// messages pass, every byte that could drive a terminal escaped: they may
// quote the command line (-style, -qwindowtitle).
void windowMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("QThread::start: Thread creation error")))
        cannotShow(memoryShort);
    if (type == QtFatalMsg) {
        if (!addressSpaceLeft(neededForAPlatform))
            cannotShow(memoryShort);
        cannotShow("нет дисплея (X-сервер или Wayland недоступен, переменная DISPLAY не "
                   "задана?); подгонка без окна: decayfit --fit ФАЙЛ");
    }
    if (starting && context.category && QByteArray(context.category).startsWith("qt.qpa"))
        return;
    // Line by line: the escaper would show a line break as \x0A.
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = QString::fromStdString(shownText(line.toStdString()));
    qtHandler(type, context, lines.join(QLatin1Char('\n')));
}

std::optional<std::string> startProblem(std::size_t neededToStart)
{
    if (auto limits = meetResourceNeeds(windowNeeds))
        return limits;
    if (!addressSpaceLeft(neededToStart))
        return memoryShort;
    return setUpPrivateFontCache();
}

}  // namespace

void cannotShow(const std::string& why)
{
    std::fprintf(stderr, "decayfit: %s показать нельзя: %s\n", current.window, why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

void prepareWindowStart(const WindowStart& start)
{
    current = start;
    if (const auto problem = startProblem(start.neededToStart))
        cannotShow(*problem);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    qtHandler = qInstallMessageHandler(windowMessages);
}

void applicationStarted()
{
    starting = false;
    // Names the desktop entry, so that docks and Wayland show its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.decayfit"));
    QApplication::setWindowIcon(windowIcon());
}

void requireRoomToShow()
{
    if (!addressSpaceLeft(current.neededToShow))
        cannotShow(memoryShort);
}

}  // namespace decayfit
