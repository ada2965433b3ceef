// A program ending for tests: records each error box and each end instead of
// showing or ending anything, with the state of the list and report then.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "ui/program_end.h"

class QListWidget;

class RecordingEnd : public decayfit::ProgramEnd {
public:
    struct ErrorBox {
        QString text;
        bool hasParent = false;
        QStringList listLines;   // List1 as the box showed
        int topRow = -1;         // List1's line at the top of its view then
        bool listAtEnd = false;  // List1 scrolled to its last line then
    };

    void showFatalError(QWidget* parent, const QString& text) override;
    void end(int status) override;

    // The list to look at when a box shows; unset during Load.
    QPointer<QListWidget> list;
    // What the user does while a box shows, before pressing OK.
    std::function<void()> whileBoxShows;

    QList<ErrorBox> errorBoxes;
    QList<int> statuses;
    QByteArray reportAtEnd;
    bool reportOpenAtEnd = false;
};

QStringList lines(const QListWidget& list);
