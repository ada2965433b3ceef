#include "plot/offscreen_application.h"

#include <QApplication>
#include <QByteArray>
#include <QFont>
#include <QFontInfo>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "runtime/private_font_cache.h"
#include "runtime/resource_limits.h"
#include "runtime/shown_text.h"
#include "runtime/temporary_files.h"

namespace decayfit {

namespace {

// Address space that setting fontconfig up, starting Qt and drawing a graph
// take (about 14 MiB), with room to spare.
constexpr std::size_t startBytes = std::size_t{24} << 20;

// The family that DecayChart asks for.
constexpr const char* chartFontFamily = "DejaVu Sans";

// Where the messages that do show go: the handler before ours (Qt's own by default).
QtMessageHandler shownMessages = nullptr;

// Qt's remarks about the session it runs in (no XDG_RUNTIME_DIR, say) mean
// nothing to someone who asked for a picture file; real failures still show.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    // Qt ends the process at once after a fatal error (a platform that could
    // not be loaded for want of memory); it ends with the program's words,
    // and without the files it was writing.
    if (type == QtFatalMsg) {
        removeRegisteredTemporaries();
        std::fprintf(stderr, "decayfit: графики не нарисованы: %s (%s)\n",
                     addressSpaceLeft(std::size_t{16} << 20) ? "Qt не запускается"
                                                             : "недостаточно памяти",
                     shownText(text.toStdString()).c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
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
    // Qt, GLib and fontconfig abort where descriptors or stack run short, and
    // fontconfig would write the machine's shared font cache: both are seen
    // to before Qt starts.
    // Short of this, fontconfig would load half its configuration, and Qt
    // would end the process when it cannot load its platform.
    if (!addressSpaceLeft(startBytes)) {
        error_ = "недостаточно памяти, чтобы запустить Qt";
        return;
    }
    if (auto limits = meetResourceNeeds(drawingNeeds)) {
        error_ = std::move(limits);
        return;
    }
    if (auto fonts = setUpPrivateFontCache()) {
        error_ = std::move(fonts);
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
    if (QFontInfo(QApplication::font()).family().isEmpty()) {
        // Fonts that could not be loaded for want of memory are not missing.
        error_ = !addressSpaceLeft(std::size_t{16} << 20)
            ? "недостаточно памяти: шрифты не загрузились"
            : "не найден ни один шрифт, надписи графика нарисовать нечем; шрифт даёт, "
              "например, пакет fonts-dejavu-core (apt install fonts-dejavu-core)";
        return;
    }
    // The graphs' texts are laid out for DejaVu Sans; another font draws
    // them, but the user is told, once.
    static bool told = false;
    const QString family = QFontInfo(QFont(QString::fromLatin1(chartFontFamily))).family();
    if (!told && family != QLatin1String(chartFontFamily)) {
        told = true;
        std::fprintf(stderr,
                     "decayfit: предупреждение: шрифта %s нет, надписи графиков нарисованы "
                     "шрифтом «%s»; %s даёт пакет fonts-dejavu-core\n",
                     chartFontFamily, qPrintable(family), chartFontFamily);
    }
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
