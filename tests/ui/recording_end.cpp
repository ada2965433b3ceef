/*
 * Takes its snapshots at the moment of each call: the list's lines and scroll position go into
 * that box's record, while the report's bytes and open state are those of the latest end.
 */
#include "tests/ui/recording_end.h"

#include <QListWidget>
#include <QScrollBar>

#include "tests/ui/test_files.h"

void RecordingEnd::showFatalError(QWidget* parent, const QString& text)
{
    ErrorBox box{text, parent != nullptr, QStringList()};
    if (list) {
        box.listLines = lines(*list);
        box.topRow = list->indexAt(QPoint(0, 0)).row();
        box.listAtEnd = list->verticalScrollBar()->value() == list->verticalScrollBar()->maximum();
    }
    // Stored before the callback runs, so whileBoxShows already finds this box in errorBoxes.
    errorBoxes.append(box);
    if (whileBoxShows)
        whileBoxShows();
}

void RecordingEnd::end(int status)
{
    statuses.append(status);
    reportAtEnd = testfiles::readFile(QStringLiteral("res.txt"));
    reportOpenAtEnd = testfiles::isOpenInThisProcess(QStringLiteral("res.txt"));
}

QStringList lines(const QListWidget& list)
{
    QStringList result;
    for (int i = 0; i < list.count(); ++i)
        result.append(list.item(i)->text());
    return result;
}
