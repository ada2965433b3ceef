// The bare window with a menu bar of four text commands, as decayfit's: the
// start-up that any window with text on it pays (the font database, the
// menu bar), for telling that apart from decayfit's own.
//
// Given a file of UTF-8 lines (bare_menu_window ROWS_FILE), its first
// command fills the list with those lines the plain Qt way, as a reference
// for the memory of a window that holds a run's rows; it then prints how
// many lines the list holds.
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QStringList>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->setNativeMenuBar(false);
    QList<QAction*> actions;
    for (const char* caption : {"Расчет (Ba)", "Расчет (Р)", "О работе", "Выход"})
        actions.append(window.menuBar()->addAction(QString::fromUtf8(caption)));
    auto* list = new QListWidget;
    window.setCentralWidget(list);

    const QString rowsFile = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (!rowsFile.isEmpty()) {
        QObject::connect(actions.front(), &QAction::triggered, list, [list, rowsFile] {
            QFile file(rowsFile);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(rowsFile));
                QCoreApplication::exit(1);
                return;
            }
            QStringList rows = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            if (rows.size() > 1 && rows.back().isEmpty())  // the file's last line end
                rows.removeLast();
            list->addItems(rows);
            std::printf("%lld\n", static_cast<long long>(list->count()));
            std::fflush(stdout);
        });
    }
    window.show();
    return QApplication::exec();
}
