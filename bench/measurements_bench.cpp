// The window «Свои измерения» on 1000 samples, in-process on the offscreen
// platform (unless QT_QPA_PLATFORM says otherwise): from a cell's edit to the
// result panel and the graph shown anew and the graph painted, for 100 edits,
// with each set of options a student would choose for such counts.
//
//     measurements_bench [--edits N]     prints the median and the worst edit
//     measurements_bench --write FILE    writes the 1000-sample file, for window_bench.py
//
// Each edit changes one intensity by one count, as typing does, through the
// table's model (the undo stack's command, the cell checked, the refit on the
// next turn of the event loop); the time runs until the event loop has
// painted the graph with the new result.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ui/measurements/chart_view.h"
#include "ui/measurements/measurements_window.h"
#include "ui/measurements/sample_table_model.h"
#include "ui/measurements/user_questions.h"

namespace {

constexpr int samples = 1000;
constexpr qint64 waitLimitMs = 30'000;

// Silver: two half-lives over a background, counted every 0.6 s, with the
// counter's Poisson scatter from a fixed seed.
std::string labText()
{
    std::mt19937 counter(20261224U);
    std::string text = std::to_string(samples) + "\n";
    for (int k = 0; k < samples; ++k) {
        const double t = 0.6 * k;
        const double mean = 3000.0 * std::exp2(-t / 24.6) + 400.0 * std::exp2(-t / 142.0) + 20.0;
        std::poisson_distribution<int> count(mean);
        char time[32];
        std::snprintf(time, sizeof time, "%.1f", t);
        text += std::string(time) + "," + std::to_string(count(counter)) + "\n";
    }
    return text;
}

class NoQuestions : public decayfit::UserQuestions {
public:
    UnsavedAnswer askAboutUnsavedEdits(QWidget*, const QString&) override
    {
        return UnsavedAnswer::discard;
    }
    bool askToOverwriteChangedFile(QWidget*, const QString&) override { return false; }
    QStringList askFilesToOpen(QWidget*, const QString&) override { return {}; }
    QString askFileToWrite(QWidget*, const QString&, const QString&, const QStringList&) override
    {
        return {};
    }
    void tellFailure(QWidget*, const QString& text) override
    {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    }
};

// Counts the graph's paint events.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct Figures {
    double medianMs;
    double worstMs;
    double medianRefitMs;  // the edit to the result and the graph's content made, before painting
};

Figures timeEdits(decayfit::MeasurementsWindow& window, int edits)
{
    PaintCounter counter;
    window.graph().installEventFilter(&counter);
    decayfit::SampleTableModel& table = window.table();
    std::vector<double> total;
    std::vector<double> refit;
    for (int e = 0; e < edits; ++e) {
        const int row = (37 * e) % samples;
        const QModelIndex cell = table.index(row, decayfit::SampleTableModel::intensityColumn);
        const int value = table.data(cell, Qt::DisplayRole).toInt();
        bool refitted = false;
        double refitMs = 0.0;
        int paintsAtRefit = 0;
        QElapsedTimer clock;
        // The first paint after the refit shows its result.
        const auto connection =
            QObject::connect(&window, &decayfit::MeasurementsWindow::refitted, [&] {
                refitted = true;
                refitMs = clock.nsecsElapsed() / 1e6;
                paintsAtRefit = counter.paints;
            });
        clock.start();
        table.setData(cell, QString::number(value + (e % 2 == 0 ? 1 : -1)), Qt::EditRole);
        while (!(refitted && counter.paints > paintsAtRefit) && clock.elapsed() < waitLimitMs)
            QCoreApplication::processEvents();
        total.push_back(clock.nsecsElapsed() / 1e6);
        refit.push_back(refitMs);
        QObject::disconnect(connection);
    }
    window.graph().removeEventFilter(&counter);
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    return {median(total), *std::max_element(total.begin(), total.end()), median(refit)};
}

struct OptionsCase {
    const char* name;
    int background;  // the combo box's choice: none, measured, fitted
    int components;  // 0 one, 1 two
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
        std::ofstream(argv[2], std::ios::binary) << labText();
        return 0;
    }
    int edits = 100;
    if (argc == 3 && std::strcmp(argv[1], "--edits") == 0)
        edits = std::max(1, std::atoi(argv[2]));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("silver.txt"));
    std::ofstream(file.toStdString(), std::ios::binary) << labText();

    NoQuestions questions;
    decayfit::MeasurementsWindow window(questions);
    window.openFile(file);
    window.show();
    for (QElapsedTimer shown; shown.start(), !window.graph().plot();)
        QCoreApplication::processEvents();

    const OptionsCase cases[] = {{"plain law (Poisson fit of the counts)", 0, 0},
                                 {"fitted background", 2, 0},
                                 {"two components, fitted background", 2, 1}};
    std::printf("%d edits of one intensity each on %d samples; ms from the edit to the graph "
                "painted\n",
                edits, samples);
    std::printf("  %-40s %8s %8s %14s\n", "options", "median", "worst", "median refit");
    for (const OptionsCase& c : cases) {
        window.findChild<QComboBox*>(QStringLiteral("background"))->setCurrentIndex(c.background);
        window.findChild<QComboBox*>(QStringLiteral("components"))->setCurrentIndex(c.components);
        window.refitNow();
        QCoreApplication::processEvents();
        if (!window.analysis()) {
            std::fprintf(stderr, "%s: no result: %s\n", c.name,
                         window.findChild<QWidget*>(QStringLiteral("quote"))
                             ->property("text")
                             .toString()
                             .toUtf8()
                             .constData());
            return 1;
        }
        const Figures figures = timeEdits(window, edits);
        std::printf("  %-40s %8.2f %8.2f %14.2f\n", c.name, figures.medianMs, figures.worstMs,
                    figures.medianRefitMs);
    }
    return 0;
}
