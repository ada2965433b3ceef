// The window module: the application with its window and its Load, then the
// event loop, for the program's start to call.
#include "ui/window_module.h"

#include <QApplication>
#include <QDir>
#include <QString>

#include "runtime/memory_tuning.h"
#include "ui/application_end.h"
#include "ui/main_window.h"
#include "ui/running_copy.h"
#include "ui/user_folder.h"
#include "ui/window_start.h"

namespace {

// Address space that the window needs beyond what the program has when it
// starts Qt (about 27 MiB: Qt's threads' stacks, the platform's libraries,
// the icon's and the window's pictures), and beyond what it has once the
// window is made. Qt crashes or waits for ever instead of failing where these
// run out (a null picture written to, a thread that never started).
constexpr decayfit::WindowStart seedWindow{"окно", std::size_t{32} << 20, std::size_t{8} << 20};

int runWindow(int argc, char** argv, bool userFolder)
{
    decayfit::tuneMalloc(decayfit::MallocUse::longLived);
    decayfit::prepareWindowStart(seedWindow);
    QApplication app(argc, argv);
    decayfit::applicationStarted();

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
    decayfit::requireRoomToShow();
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
