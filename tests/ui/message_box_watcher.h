// Closes the next modal message box with OK from the event loop and keeps
// what it showed, so that a test can look at a box that blocks its caller.
#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>

class MessageBoxWatcher : public QObject {
public:
    // Starts watching; the box is expected to show within a few seconds.
    MessageBoxWatcher();

    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttonCount = 0;
    QMessageBox::StandardButtons standardButtons;
    bool modal = false;
    QPointer<QWidget> parent;
    // Whether the box's label has the width of its text on one line, and
    // whether the box's screen has room for that.
    bool textOnOneLine = false;
    bool roomForOneLine = false;

private:
    void poll(int delayMs, int triesLeft);
};
