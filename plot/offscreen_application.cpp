#include "plot/offscreen_application.h"

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QFontInfo>
#include <QString>
#include <cstdio>

namespace decayfit {

namespace {

// Where the messages that do show go: the handler before ours (Qt's own by default).
QtMessageHandler shownMessages = nullptr;

// Qt's remarks about the session it runs in (no XDG_RUNTIME_DIR, say) mean
// nothing to someone who asked for a picture file; real failures still show.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    if (shownMessages != nullptr)
        shownMessages(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

}  // namespace

OffscreenApplication::OffscreenApplication()
    : previousHandler_(qInstallMessageHandler(quietHandler))
{
    shownMessages = previousHandler_;
    QCoreApplication* existing = QCoreApplication::instance();
    if (existing != nullptr) {
        if (qobject_cast<QApplication*>(existing) == nullptr)
            error_ = "внутренняя ошибка: в процессе уже есть приложение Qt без окон, "
                     "графики рисовать нельзя";
        else
            startThreads();
        return;
    }
    // The platform is chosen when the application is made; nothing needs a
    // screen, so the offscreen one serves everywhere, with or without X.
    const bool hadPlatform = qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
    const QByteArray previousPlatform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application_ = std::make_unique<QApplication>(argc_, argv_);
    if (hadPlatform)
        qputenv("QT_QPA_PLATFORM", previousPlatform);
    else
        qunsetenv("QT_QPA_PLATFORM");
    startThreads();
}

void OffscreenApplication::checkFonts()
{
    // With no font at all, fontconfig's aliases (Sans Serif, ...) are still
    // listed but resolve to no file, and Qt draws every text as nothing,
    // saying so only in a warning: a graph with no title, axes or legend.
    if (QFontInfo(QApplication::font()).family().isEmpty())
        error_ = "не найден ни один шрифт, надписи графика нарисовать нечем; шрифт даёт, "
                 "например, пакет fonts-dejavu-core (apt install fonts-dejavu-core)";
}

// Once the application is there: a process that had one before (the command
// line, for its arguments) gets Qt's thread pool only while one lives.
void OffscreenApplication::startThreads()
{
    threads_.emplace();
    if (!threads_->error()) {
        checkFonts();
        return;
    }
    error_ = threads_->error();
    // The pool now waits for a thread that never started, and so would the
    // application's end: it is left to the end of the process.
    static_cast<void>(application_.release());
}

OffscreenApplication::~OffscreenApplication()
{
    threads_.reset();  // while the pool is there
    application_.reset();
    qInstallMessageHandler(previousHandler_);
}

}  // namespace decayfit
