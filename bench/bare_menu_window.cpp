// The bare window with a menu bar of four text commands, as decayfit's: the
// start-up that any window with text on it pays (the font database, the
// menu bar), for telling that apart from decayfit's own.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->setNativeMenuBar(false);
    for (const char* caption : {"Расчет (Ba)", "Расчет (Р)", "О работе", "Выход"})
        window.menuBar()->addAction(QString::fromUtf8(caption));
    window.setCentralWidget(new QListWidget);
    window.show();
    return QApplication::exec();
}
