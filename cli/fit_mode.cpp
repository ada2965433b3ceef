#include "cli/fit_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/modules.h"
#include "cli/standard_output.h"
#include "fit/analysis/batch_summary.h"
#include "fit/analysis/file_analysis.h"
#include "fit/output/file_warnings.h"
#include "fit/output/plot_view.h"
#include "fit/output/quote_text.h"
#include "fit/output/result_views.h"
#include "fit/output/summary_plot_view.h"
#include "fit/output/summary_view.h"
#include "plot/plot_module.h"
#include "runtime/file_identity.h"
#include "runtime/file_streams.h"
#include "runtime/memory_reserve.h"
#include "runtime/memory_tuning.h"
#include "runtime/resource_limits.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

void say(const std::string& text)
{
    std::fputs(("decayfit: " + text + "\n").c_str(), stderr);
}

void write(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

struct LoadedPlotModule {
    const PlotModule* module = nullptr;
    std::string error;
};

// Loading the plot module and the libraries it needs takes about as long as
// fitting a large file, so it is loaded while the files are fitted.
std::future<LoadedPlotModule> loadPlotModule()
{
    // The limits are met before the loading thread starts: it would open the
    // module beside the files being fitted, and which of the two found the
    // last descriptor taken would be chance.
    if (auto limits = meetResourceNeeds(drawingNeeds)) {
        std::promise<LoadedPlotModule> refused;
        refused.set_value({nullptr, std::move(*limits)});
        return refused.get_future();
    }
    const auto load = [] {
        LoadedPlotModule loaded;
        loaded.module = loadModule<PlotModule>(plotModuleFile, plotModuleSymbol, loaded.error);
        return loaded;
    };
    // The loading thread is one more: memory_tuning says why it shares the arena.
    tuneMalloc(MallocUse::fewThreads);
    try {
        return std::async(std::launch::async, load);
    } catch (const std::system_error&) {
        // No thread to be had (memory is short): loaded when the plots are drawn.
        return std::async(std::launch::deferred, load);
    }
}

// Every file the run reads from or writes to, as its message names it.
struct FileRole {
    std::string text;
    bool written;
    std::optional<FileIdentity> identity;
};

// A file written by the run that is also read or written by it for another
// purpose would be destroyed: the command line is wrong. Returns its message.
std::optional<std::string> sameFiles(const FitRequest& request)
{
    std::vector<FileRole> roles;
    if (!request.reportFile.empty())
        roles.push_back({"файл отчёта " + inQuotes(request.reportFile), true,
                         fileIdentity(request.reportFile)});
    if (request.plot)
        for (const std::string& file : request.plot->files())
            roles.push_back({"файл графика " + inQuotes(file), true, fileIdentity(file)});
    if (!request.summaryPlot.empty())
        roles.push_back({"файл сводного графика " + inQuotes(request.summaryPlot), true,
                         fileIdentity(request.summaryPlot)});
    for (const std::string& name : request.files) {
        if (name != "-") {
            roles.push_back({"входной файл " + inQuotes(name), false, fileIdentity(name)});
            continue;
        }
        struct stat status {};
        if (::fstat(STDIN_FILENO, &status) == 0 && S_ISREG(status.st_mode))
            roles.push_back({std::string(standardInputName) + " (файл)", false,
                             FileIdentity{status.st_dev, status.st_ino, std::string()}});
    }
    std::map<FileIdentity, const FileRole*> seen;
    for (const FileRole& role : roles) {
        if (!role.identity)
            continue;
        const auto [place, isNew] = seen.emplace(*role.identity, &role);
        // The same sample file fitted twice destroys nothing.
        if (!isNew && (role.written || place->second->written))
            return place->second->text + " и " + role.text + " — один и тот же файл";
    }
    // Standard output or error redirected onto one of those files.
    for (const StreamFile& stream : standardStreamFiles())
        if (const auto place = seen.find(stream.identity); place != seen.end())
            return place->second->text + " и " + stream.name + " — один и тот же файл";
    return std::nullopt;
}

// The graphs and the summary's picture, drawn by the module in one call
// that puts their files in place all or none.
bool drawPlots(const FitRequest& request, const std::vector<DecayPlot>& plots,
               const std::vector<std::size_t>& positions, const SummaryPlot* summary,
               std::future<LoadedPlotModule>& loading)
{
    const LoadedPlotModule loaded = loading.get();
    if (!loaded.module) {
        say("графики не нарисованы: " + loaded.error);
        return false;
    }
    // Named after the FILE arguments' positions.
    PlotRequest drawing;
    std::vector<std::string> files;
    if (!plots.empty()) {
        const PlotTargets& targets = *request.plot;
        if (targets.oneFileForAll())
            files.push_back(targets.path);
        else
            for (const std::size_t position : positions)
                files.push_back(targets.fileOf[position]);
        drawing.plots = plots;
        drawing.path = targets.path;
        drawing.files = files;
    }
    drawing.summary = summary;
    drawing.summaryPath = request.summaryPlot;
    if (const auto failure = loaded.module->writeFiles(drawing)) {
        say(*failure);
        return false;
    }
    return true;
}

// What a failed file's message adds about its graph.
std::string missingPlotText(const PlotTargets& targets, std::size_t position)
{
    return targets.oneFileForAll()
        ? " (в " + inQuotes(targets.path) + " его графика нет)"
        : " (график " + inQuotes(targets.fileOf[position]) + " не записан)";
}

// The address space that a file's view takes at most, with room to spare:
// JSON builds the file's whole document first (about 1.3 KiB a sample), and
// nlohmann-json's destructor of a document allocates, so that running out
// while building one would end the program; the view is not begun where
// less is left.
std::size_t viewBytes(OutputFormat format, const FileAnalysis& file)
{
    constexpr std::size_t base = std::size_t{4} << 20;
    return format == OutputFormat::json ? base + (std::size_t{2} << 10) * file.times.size() : base;
}

// The report, held from the start and put in place at the end when a table
// went into it; a report that fails is its own error, and the files go on.
class ReportTarget {
public:
    explicit ReportTarget(const std::string& path)
    {
        if (path.empty())
            return;
        try {
            file_.emplace(path);
            file_->holdAgainstOtherCopies();
        } catch (const RunTimeError& error) {
            fail(error);
        }
    }
    bool wanted() const { return file_.has_value(); }
    bool failed() const { return failed_; }
    void write(const std::string& table)
    {
        run([&] { file_->write(table); });
        written_ = true;
    }
    void finish()
    {
        if (file_ && written_)
            run([&] { putInPlace(std::span(&*file_, 1)); });
        file_.reset();
    }

private:
    template <class Step>
    void run(Step step)
    {
        if (!file_)
            return;
        try {
            step();
        } catch (const RunTimeError& error) {
            fail(error);
        }
    }
    void fail(const RunTimeError& error)
    {
        say(error.text());
        file_.reset();
        failed_ = true;
    }

    std::optional<ReplacementFile> file_;
    bool failed_ = false;
    bool written_ = false;
};

// What standard error says of a fitted file that gives no half-life to quote.
std::string noQuoteMessage(const FileAnalysis& file)
{
    return "в файле " + (file.name == "-" ? std::string(standardInputName) : inQuotes(file.name))
        + " периода полураспада для отчёта нет: " + noQuoteReason(file);
}

// CSV keeps a line a file; its reader sees the summary on standard error.
void summaryOnStandardError(const FitRequest& request, const BatchSummary& summary)
{
    if (request.format == OutputFormat::csv && request.files.size() > 1)
        writeSummaryText(summary, [](std::string_view text) {
            std::fwrite(text.data(), 1, text.size(), stderr);
        });
}

// The summary's picture, where one is asked for and a file was fitted (an
// earlier picture stays when none was).
std::optional<SummaryPlot> summaryPlotFor(const FitRequest& request, const BatchSummary& summary)
{
    if (request.summaryPlot.empty())
        return std::nullopt;
    if (summary.fittedCount() == 0) {
        say("сводный график " + inQuotes(request.summaryPlot)
            + " не нарисован: ни один файл не подогнан");
        return std::nullopt;
    }
    return summaryPlotOf(summary, request.summarySort, request.plotTitle);
}

}  // namespace

int runFitMode(const FitRequest& request)
{
    if (const auto same = sameFiles(request)) {
        say(*same + "\nСправка о параметрах: decayfit --help");
        return commandLineErrorStatus;
    }
    ReportTarget report(request.reportFile);
    std::future<LoadedPlotModule> plotModule;
    if (request.plot || !request.summaryPlot.empty())
        plotModule = loadPlotModule();
    // Memory that runs out while the results are put out (a large JSON) ends
    // the standard output, said once; the report and the graphs go on.
    std::unique_ptr<ResultView> view;
    bool outputLost = false;
    const auto putOut = [&](const auto& step) {
        if (outputLost)
            return;
        try {
            // A document taken apart after a failure needs the reserve.
            if (!renewMemoryReserve())
                throw std::bad_alloc();
            step();
        } catch (const std::bad_alloc&) {
            outputLost = true;
            say(RunTimeError(ErrorCode::OutOfMemory,
                             "вывод результатов прерван, на стандартном выводе не всё")
                    .text());
        }
    };
    const std::size_t expected =
        request.analysis.expected ? request.analysis.expected->values.size() : 0;
    putOut([&] {
        view = makeResultView(request.format, asksForModel(request.analysis.counting), expected);
    });
    BatchSummary summary(request.analysis);
    std::vector<DecayPlot> plots;
    std::vector<std::size_t> plotPositions;
    bool allFitted = true;
    putOut([&] { view->head(write); });
    for (std::size_t k = 0; k < request.files.size(); ++k) {
        const FileAnalysis file = analyseFile(request.files[k], request.analysis, report.wanted());
        for (const ShownWarning& warning : fileWarnings(file))
            say("предупреждение: " + warningMessage(file, warning));
        std::optional<std::string> failure;
        if (file.error) {
            say(file.error->text() + (request.plot ? missingPlotText(*request.plot, k) : ""));
            allFitted = false;
        } else {
            // A fit that gives no half-life to quote is no result to hand in.
            if (!file.quote) {
                failure = noQuoteMessage(file);
                say(*failure);
                allFitted = false;
            }
            if (request.plot) {
                plots.push_back(decayPlotOf(file, request.plotTitle));
                plotPositions.push_back(k);
            }
            report.write(file.reportBytes);
        }
        summary.add(file, failure);
        putOut([&] {
            if (!addressSpaceLeft(viewBytes(request.format, file)))
                throw std::bad_alloc();
            view->file(file, write);
        });
        // Each file's results show once it is fitted, and a failed write is
        // caught while its cause is still known.
        flushStandardOutput();
    }
    putOut([&] { view->tail(summary, write); });
    flushStandardOutput();
    summaryOnStandardError(request, summary);
    report.finish();
    const std::optional<SummaryPlot> picture = summaryPlotFor(request, summary);
    if ((!plots.empty() || picture)
        && !drawPlots(request, plots, plotPositions, picture ? &*picture : nullptr, plotModule))
        allFitted = false;
    return allFitted && !report.failed() && !outputLost ? 0 : 1;
}

}  // namespace decayfit
