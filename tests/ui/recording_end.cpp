#include "recording_end.h"

#include <QListWidget>

#include "test_files.h"

void RecordingEnd::showFatalError(QWidget* parent, const QString& text)
{
    errorBoxes.append({text, parent != nullptr, list ? lines(*list) : QStringList()});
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
