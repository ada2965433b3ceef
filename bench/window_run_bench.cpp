// One "Расчет (Ba)" over the largest sample file the program accepts, 32767
// samples, on the offscreen platform: from the command to every row in
// list_ and the list laid out and painted once, with the peak memory of the
// process. Beside it, the parts of such a run on their own: the calculation
// with the collecting of its lines, and a plain fill of the same ready rows
// into a bare list.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMainWindow>
#include <QScrollBar>
#include <QStringList>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <string>

#include "bench/benchmark_defaults.h"
#include "bench/sample_file.h"
#include "fit/numerics/decay_model.h"
#include "fit/run/calculation.h"
#include "fit/run/report_sink.h"
#include "runtime/input_channel.h"
#include "runtime/output_channel.h"
#include "ui/main_window.h"
#include "ui/program_end.h"

namespace {

using bench::sampleCount;
using bench::writeSampleFile;
// The heading, the five lines of the report around the table, and the rows.
constexpr int expectedListLines = sampleCount + 6;
constexpr qint64 waitLimitMs = 30'000;

// A kB field of /proc/self/status ("VmHWM", "VmRSS") in MB.
double statusMb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ':'))
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0.0;
}

// The ending of a window under measurement: an error box or an end is a
// failure of the benchmark, never shown.
class BenchEnd : public decayfit::ProgramEnd {
public:
    void showFatalError(QWidget*, const QString& text) override { error = text.toStdString(); }
    void end(int status) override
    {
        if (error.empty())
            error = "the program ended with status " + std::to_string(status);
    }

    std::string error;
};

// Notes when a list's viewport gets painted, and whether that was with every
// expected row in it and laid out (the scroll bar set for them).
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(QListWidget& list) : list_(list)
    {
        list.viewport()->installEventFilter(this);
    }

    void expect(int rows)
    {
        rows_ = rows;
        painted = false;
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && list_.count() == rows_
            && (rows_ == 0 || list_.verticalScrollBar()->maximum() > 0))
            painted = true;
        return false;
    }

    // The paint seen by the filter is done once the event loop returns.
    bool painted = false;

private:
    QListWidget& list_;
    int rows_ = 0;
};

void waitFor(const bool& flag, const char* what)
{
    QElapsedTimer limit;
    limit.start();
    while (!flag) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (limit.elapsed() > waitLimitMs)
            throw std::runtime_error(std::string("timed out waiting for ") + what);
    }
}

// The offscreen platform warns at every window shown that it cannot pass size
// hints on; every other message goes through.
QtMessageHandler defaultMessageHandler = nullptr;

void quietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (text == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    defaultMessageHandler(type, context, text);
}

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

struct RunTimes {
    double command = 0;       // the handler: calculation and insertion into list_
    double layoutPaint = 0;   // from its return to the list laid out and painted
    double peakBeforeMb = 0;  // VmHWM with the window shown, before the command
    double total() const { return command + layoutPaint; }
};

QStringList readyRows;  // list_ after the first run

// A fresh window, shown and painted, then one "Расчет (Ba)" on it.
RunTimes runOnFreshWindow(QStringList* rows = nullptr)
{
    BenchEnd end;
    decayfit::MainWindow form(end);
    auto* list = form.findChild<QListWidget*>(QStringLiteral("List1"));
    auto* runBa = form.findChild<QAction*>(QStringLiteral("run_ba"));
    if (!end.error.empty() || list == nullptr || runBa == nullptr)
        throw std::runtime_error("the window did not start: " + end.error);
    PaintWatcher watcher(*list);
    watcher.expect(0);
    form.show();
    waitFor(watcher.painted, "the window shown");

    watcher.expect(expectedListLines);
    const double peakBeforeMb = statusMb("VmHWM");
    const auto start = Clock::now();
    runBa->trigger();
    const auto commandDone = Clock::now();
    if (!end.error.empty())
        throw std::runtime_error("the run failed: " + end.error);
    if (list->count() != expectedListLines)
        throw std::runtime_error("List1 has " + std::to_string(list->count()) + " lines, not "
                                 + std::to_string(expectedListLines));
    waitFor(watcher.painted, "the list painted");
    const auto painted = Clock::now();

    if (rows != nullptr) {
        rows->clear();
        for (int i = 0; i < list->count(); ++i)
            rows->append(list->item(i)->text());
    }
    return {msBetween(start, commandDone), msBetween(commandDone, painted), peakBeforeMb};
}

// Collects lines as the window's list adapter does, without a widget.
class CollectingList : public decayfit::ReportSink {
public:
    void append(std::string_view text) override
    {
        lines.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
    QStringList lines;
};

void BM_RunBaFreshWindow(benchmark::State& state)
{
    RunTimes sum;
    try {
        for (auto _ : state) {
            const RunTimes times = runOnFreshWindow();
            state.SetIterationTime(times.total() / 1000.0);
            sum.command += times.command;
            sum.layoutPaint += times.layoutPaint;
            // The window's items go before the next one is made.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["command_ms"] = sum.command / n;
    state.counters["layout_paint_ms"] = sum.layoutPaint / n;
    state.counters["peak_MB"] = statusMb("VmHWM");
}

void BM_CalcCollect(benchmark::State& state)
{
    try {
        for (auto _ : state) {
            decayfit::InputChannel samples("input_ba.txt");
            decayfit::OutputChannel report("calc_res.txt");
            CollectingList list;
            decayfit::FitResults results;
            decayfit::runCalculation(samples, report, list, results);
            report.close();
            benchmark::DoNotOptimize(list.lines.data());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// The ready rows into a bare list with list_'s size, shown; uniform item
// sizes when the argument is 1, as list_ has them.
void BM_FillReadyRows(benchmark::State& state)
{
    double insert = 0;
    double layoutPaint = 0;
    try {
        for (auto _ : state) {
            QMainWindow window;
            auto* list = new QListWidget;
            list->setUniformItemSizes(state.range(0) != 0);
            list->setFixedSize(353, 394);
            window.setCentralWidget(list);
            PaintWatcher watcher(*list);
            watcher.expect(0);
            window.show();
            waitFor(watcher.painted, "the window shown");

            watcher.expect(static_cast<int>(readyRows.size()));
            const auto start = Clock::now();
            list->addItems(readyRows);
            const auto inserted = Clock::now();
            waitFor(watcher.painted, "the list painted");
            const auto painted = Clock::now();
            state.SetIterationTime(msBetween(start, painted) / 1000.0);
            insert += msBetween(start, inserted);
            layoutPaint += msBetween(inserted, painted);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["insert_ms"] = insert / n;
    state.counters["layout_paint_ms"] = layoutPaint / n;
}

BENCHMARK(BM_RunBaFreshWindow)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_CalcCollect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillReadyRows)
    ->ArgName("uniform")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultMessageHandler = qInstallMessageHandler(quietMessageHandler);
    std::vector<char*> arguments = bench::withDefaultFlags(argc, argv);
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;
    try {
        QApplication app(argc, argv);
        const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/decayfit_run_XXXXXX"));
        if (!folder.isValid() || !QDir::setCurrent(folder.path()))
            throw std::runtime_error("cannot make a working folder");
        writeSampleFile("input_ba.txt");

        // The first run of this process, as a user's first click: its time
        // and the peak memory of the whole process with it.
        const RunTimes first = runOnFreshWindow(&readyRows);
        const double peakMb = statusMb("VmHWM");
        std::printf(
            "first run in a fresh process: %.1f ms (command %.1f ms, layout and paint "
            "%.1f ms)\npeak memory of the process (VmHWM): %.1f MB, %.1f MB with the window "
            "shown before the run\n",
            first.total(), first.command, first.layoutPaint, peakMb, first.peakBeforeMb);
        std::fflush(stdout);

        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        QDir::setCurrent(QDir::tempPath());
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
