// The module's one entry: the application, a window for each file, then the
// event loop until the last window is closed.
#include "ui/measurements/measurements_module.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "ui/measurements/measurements_window.h"
#include "ui/measurements/user_questions.h"
#include "ui/window_icon.h"

namespace {

QtMessageHandler qtHandler = nullptr;

// While the application starts, Qt's complaints about a missing display
// (several warnings, then a fatal error and an abort with a core) become one
// line and the exit status 1, as for the seed window.
void startMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs("decayfit: окно «Свои измерения» показать нельзя: нет дисплея (X-сервер или "
                   "Wayland недоступен, переменная DISPLAY не задана?); подгонка без окна: "
                   "decayfit --fit ФАЙЛ\n",
                   stderr);
        std::_Exit(1);
    }
    if (context.category && QByteArray(context.category).startsWith("qt.qpa"))
        return;
    qtHandler(type, context, message);
}

int runMeasurements(int argc, char** argv, const std::vector<std::string>& files)
{
    qtHandler = qInstallMessageHandler(startMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.decayfit"));
    QApplication::setWindowIcon(decayfit::windowIcon());
    // The file dialogs and the boxes' own words in Russian, as the rest of the
    // window, where Qt's translations are installed (qt6-translations-l10n).
    QTranslator qtWords;
    if (qtWords.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtWords);

    decayfit::DialogQuestions questions;
    if (files.empty())
        decayfit::openMeasurementsWindow(questions, QString());
    for (const std::string& file : files)
        decayfit::openMeasurementsWindow(questions, QFile::decodeName(file.c_str()));
    return QApplication::exec();
}

class QtMeasurementsModule final : public decayfit::MeasurementsModule {
public:
    int run(int argc, char** argv, const std::vector<std::string>& files) const override
    {
        return runMeasurements(argc, argv, files);
    }
};

}  // namespace

extern "C" const decayfit::MeasurementsModule& decayfit_measurements_module()
{
    static const QtMeasurementsModule module;
    return module;
}
