// Starts the program: the window and its Load, then the event loop.
#include <QApplication>
#include <QIcon>

#include "runtime/process_start.h"
#include "ui/application_end.h"
#include "ui/main_window.h"

int main(int argc, char* argv[])
{
    decayfit::prepareProcess();
    QApplication app(argc, argv);
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/decayfit-16.png"));
    icon.addFile(QStringLiteral(":/icons/decayfit-32.png"));
    QApplication::setWindowIcon(icon);

    decayfit::ApplicationEnd programEnd;
    decayfit::MainWindow form(programEnd);
    if (const auto status = programEnd.exitStatus())  // Load failed; its box was shown
        return *status;
    form.show();
    return QApplication::exec();
}
