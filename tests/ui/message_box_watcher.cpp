/*
 * Polls from timers until a modal message box is active, copies what it shows into the public
 * fields and then dismisses it, which lets the blocked caller go on. The fields are filled before
 * the click, while the box is still up.
 */
#include "tests/ui/message_box_watcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QTimer>

MessageBoxWatcher::MessageBoxWatcher()
{
    // The first look waits for the event loop; 500 retries at 10 ms then give about five seconds,
    // after which watching stops with seen still false.
    poll(0, 500);
}

void MessageBoxWatcher::poll(int delayMs, int triesLeft)
{
    // With the watcher as context, no poll outlives it.
    QTimer::singleShot(delayMs, this, [this, triesLeft] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            if (triesLeft > 0)
                poll(10, triesLeft - 1);
            return;
        }
        seen = true;
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        buttonCount = static_cast<int>(box->buttons().size());
        standardButtons = box->standardButtons();
        modal = box->isModal();
        parent = box->parentWidget();
        if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
            const int textWidth = label->fontMetrics().horizontalAdvance(text);
            textOnOneLine = label->contentsRect().width() >= textWidth;
            const QMargins margins = box->layout()->contentsMargins();
            // One line needs the text's width plus the layout's margins and the window frame,
            // which is frameSize() less width().
            roomForOneLine = box->screen()->availableGeometry().width() >= textWidth
                    + margins.left() + margins.right() + box->frameSize().width() - box->width();
        }
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->done(0);
    });
}
