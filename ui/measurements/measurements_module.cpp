// The module's one entry: the application, a window for each file, then the
// event loop until the last window is closed.
#include "ui/measurements/measurements_module.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QString>
#include <QTranslator>
#include <string>

#include "ui/measurements/measurements_window.h"
#include "ui/measurements/user_questions.h"
#include "ui/window_start.h"

namespace {

// Address space the window needs beyond what the program has when it
// starts Qt, and once its windows are made: the seed window's figures, and
// the graph's (Qt Charts, the chart's picture) besides.
constexpr decayfit::WindowStart measurementsWindow{"окно «Свои измерения»", std::size_t{48} << 20,
                                                   std::size_t{16} << 20};

int runMeasurements(int argc, char** argv, const std::vector<std::string>& files)
{
    decayfit::prepareWindowStart(measurementsWindow);
    QApplication app(argc, argv);
    decayfit::applicationStarted();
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
    decayfit::requireRoomToShow();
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
