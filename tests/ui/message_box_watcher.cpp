#include "tests/ui/message_box_watcher.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

MessageBoxWatcher::MessageBoxWatcher()
{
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
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
        else
            box->done(0);
    });
}
