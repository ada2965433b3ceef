// The window module: the application with its window and its Load, then the
// event loop, for the program's start to call.
#include "ui/window_module.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "runtime/memory_tuning.h"
#include "runtime/private_font_cache.h"
#include "runtime/resource_limits.h"
#include "runtime/shown_text.h"
#include "ui/application_end.h"
#include "ui/main_window.h"
#include "ui/running_copy.h"
#include "ui/user_folder.h"
#include "ui/window_icon.h"

namespace {

QtMessageHandler qtHandler = nullptr;
bool starting = true;

// Address space that the window needs beyond what the program has when it
// starts Qt (about 27 MiB: Qt's threads' stacks, the platform's libraries,
// the icon's and the window's pictures), and beyond what it has once the
// window is made. Qt crashes or waits for ever instead of failing where these
// run out (a null picture written to, a thread that never started).
constexpr std::size_t neededToStart = std::size_t{32} << 20;
constexpr std::size_t neededToShow = std::size_t{8} << 20;
// Below this, a platform that would not start was short of memory, not of a display.
constexpr std::size_t neededForAPlatform = std::size_t{16} << 20;

[[noreturn]] void cannotShow(const std::string& why)
{
    std::fprintf(stderr, "decayfit: окно показать нельзя: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(1);
}

const std::string memoryShort = "недостаточно памяти; подгонка без окна: decayfit --fit ФАЙЛ";

// Qt's messages for as long as the window runs. A thread of Qt's that could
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
        if (!decayfit::addressSpaceLeft(neededForAPlatform))
            cannotShow(memoryShort);
        cannotShow("нет дисплея (X-сервер или Wayland недоступен, переменная DISPLAY не "
                   "задана?); подгонка без окна: decayfit --fit ФАЙЛ");
    }
    if (starting && context.category && QByteArray(context.category).startsWith("qt.qpa"))
        return;
    // Line by line: the escaper would show a line break as \x0A.
    QStringList lines = message.split(QLatin1Char('\n'));
    for (QString& line : lines)
        line = QString::fromStdString(decayfit::shownText(line.toStdString()));
    qtHandler(type, context, lines.join(QLatin1Char('\n')));
}

// What must be there before Qt starts: descriptors, stack and memory, and
// fontconfig set up with a cache of the program's own.
std::optional<std::string> startProblem()
{
    if (auto limits = decayfit::meetResourceNeeds(decayfit::windowNeeds))
        return limits;
    if (!decayfit::addressSpaceLeft(neededToStart))
        return memoryShort;
    return decayfit::setUpPrivateFontCache();
}

int runWindow(int argc, char** argv, bool userFolder)
{
    decayfit::tuneMalloc(decayfit::MallocUse::longLived);
    if (const auto problem = startProblem())
        cannotShow(*problem);
    // The menu bar is the window's own (setNativeMenuBar(false)); without
    // this, making it would still ask D-Bus for a global one.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    qtHandler = qInstallMessageHandler(windowMessages);
    QApplication app(argc, argv);
    starting = false;
    // Names the desktop entry, so that docks and Wayland show its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.decayfit"));
    QApplication::setWindowIcon(decayfit::windowIcon());

    decayfit::ApplicationEnd programEnd;
    if (userFolder) {
        if (const QString problem = decayfit::enterUserFolder(); !problem.isEmpty()) {
            programEnd.showFatalError(nullptr, problem);
            return 1;
        }
    }
    // A window already open here comes to the front; this start touches
    // none of the folder's files.
    if (decayfit::bringRunningCopyToFront(QDir::currentPath()))
        return 0;
    decayfit::MainWindow form(programEnd);
    if (const auto status = programEnd.exitStatus())  // Load failed; its box was shown
        return *status;
    if (!decayfit::addressSpaceLeft(neededToShow))
        cannotShow(memoryShort);
    new decayfit::RunningCopyServer(QDir::currentPath(), form);
    form.show();
    return QApplication::exec();
}

class QtWindowModule final : public decayfit::WindowModule {
public:
    int run(int argc, char** argv, bool userFolder) const override
    {
        return runWindow(argc, argv, userFolder);
    }
};

}  // namespace

extern "C" const decayfit::WindowModule& decayfit_window_module()
{
    static const QtWindowModule module;
    return module;
}
