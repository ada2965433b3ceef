// The barest window program, to compare the start-up of decayfit with: a
// main window holding a list, shown, and the event loop.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QListWidget);
    window.show();
    return QApplication::exec();
}
