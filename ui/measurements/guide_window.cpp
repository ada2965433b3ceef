/*
 * Keeps one browser window for the guide: the first call builds it from the built-in Markdown
 * text, later calls raise it, and a call after it was closed builds it anew.
 */
#include "ui/measurements/guide_window.h"

#include <QFile>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>

// The guide's resource lies in a static library: named here, so that the
// link keeps it.
static void keepGuideResource()
{
    // The macro declares a function of the global namespace, so it cannot stand inside decayfit.
    Q_INIT_RESOURCE(measurements);
}

namespace decayfit {

void showGuide(QWidget* window)
{
    // Closing deletes the browser, which sets this pointer to null; a plain pointer would dangle.
    static QPointer<QTextBrowser> guide;
    if (!guide) {
        keepGuideResource();
        guide = new QTextBrowser;
        guide->setAttribute(Qt::WA_DeleteOnClose);
        guide->setObjectName(QStringLiteral("guide"));
        guide->setWindowTitle(QStringLiteral("Руководство пользователя — Период полураспада"));
        guide->setAccessibleName(QStringLiteral("Руководство пользователя"));
        guide->setAccessibleDescription(
            QStringLiteral("Как запустить программу, как написать файл отсчётов, окно «Свои "
                           "измерения» и режим командной строки"));
        guide->setOpenExternalLinks(false);
        guide->document()->setDocumentMargin(16);
        QFile text(QStringLiteral(":/decayfit/guide.ru.md"));
        if (text.open(QIODevice::ReadOnly))
            guide->setMarkdown(QString::fromUtf8(text.readAll()));
        else
            guide->setPlainText(QStringLiteral("Руководство не найдено в программе."));
        // At most nine tenths of the screen: 1366 by 768 available gives 1229 by 691, so the guide
        // opens at 760 by 691.
        const QSize room = (window ? window->screen() : guide->screen())->availableSize();
        guide->resize(QSize(760, 720).boundedTo(room * 9 / 10));
    }
    guide->show();
    guide->raise();
    guide->activateWindow();
}

}  // namespace decayfit
