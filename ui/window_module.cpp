// The window module: the application with its window and its Load, then the
// event loop, for the program's start to call.
#include "ui/window_module.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QString>

#include <cstdio>
#include <cstdlib>

#include "runtime/memory_tuning.h"
#include "ui/application_end.h"
#include "ui/main_window.h"
#include "ui/running_copy.h"
#include "ui/user_folder.h"
#include "ui/window_icon.h"

namespace {

QtMessageHandler qtHandler = nullptr;

// While the application starts, Qt's complaints about a missing display
// (several warnings, then a fatal error and an abort with a core) become one
// line and the exit status 1.
void startMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs("decayfit: окно показать нельзя: нет дисплея (X-сервер или Wayland "
                   "недоступен, переменная DISPLAY не задана?); подгонка без окна: decayfit "
                   "--fit ФАЙЛ\n",
                   stderr);
        std::_Exit(1);
    }
    if (context.category && QByteArray(context.category).startsWith("qt.qpa"))
        return;
    qtHandler(type, context, message);
}

int runWindow(int argc, char** argv, bool userFolder)
{
    decayfit::tuneMalloc(decayfit::MallocUse::longLived);
    qtHandler = qInstallMessageHandler(startMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler);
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
