#include "cli/fit_mode.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <system_error>
#include <tuple>
#include <vector>

#include "cli/fit_output.h"
#include "cli/modules.h"
#include "cli/standard_output.h"
#include "fit/numerics/counting_models.h"
#include "fit/numerics/decay_statistics.h"
#include "fit/run/calculation.h"
#include "fit/text/measured_text.h"
#include "plot/decay_plot.h"
#include "plot/plot_file_names.h"
#include "plot/plot_module.h"
#include "runtime/file_streams.h"
#include "runtime/input_channel.h"
#include "runtime/memory_tuning.h"
#include "runtime/output_channel.h"
#include "runtime/run_time_error.h"
#include "runtime/shown_text.h"

namespace decayfit {

namespace {

// One file's table, in the report's bytes, kept until the file has fitted.
struct TableBytes : ByteSink {
    explicit TableBytes(std::string& to) : bytes(to) {}
    TransferResult write(const char* data, std::size_t size) override
    {
        bytes.append(data, size);
        return {size, 0};
    }
    int close() override { return 0; }
    std::string& bytes;
};

void say(const std::string& text)
{
    std::fputs(("decayfit: " + text + "\n").c_str(), stderr);
}

// Sample k (from 0) as messages name it after "у": its number in the table,
// its time and intensity.
std::string sampleText(const ExactSamples& samples, std::size_t k)
{
    return "отсчёта № " + std::to_string(k + 1) + " (x = " + formatValue(samples.times[k], 10)
        + ", y = " + formatValue(samples.intensities[k], 10) + ")";
}

// What is wrong with the file's data for the model asked for, in words.
std::string countingProblemText(const CountingInputError& error, const ExactSamples& samples)
{
    const auto sample = [&] {
        return error.sample() && *error.sample() < samples.times.size()
            ? sampleText(samples, *error.sample())
            : std::string("одного из отсчётов");
    };
    const std::string value = formatValue(error.value(), 10);
    switch (error.problem()) {
    case CountingProblem::notCounts:
        return "модели фона, мёртвого времени и двух компонент берут числа отсчётов, а у "
            + sample() + " интенсивность — не целое число";
    case CountingProblem::negativeCount:
        return "у " + sample() + " интенсивность не может быть числом отсчётов";
    case CountingProblem::badBackground:
        return "фон «--background» " + value + " должен быть конечным числом не меньше нуля";
    case CountingProblem::badBackgroundError:
        return "погрешность фона «--background-error» " + value
            + " должна быть конечным числом не меньше нуля";
    case CountingProblem::backgroundErrorWithoutBackground:
        return "«--background-error» без «--background» не действует";
    case CountingProblem::backgroundTwice:
        return "«--background» и «--fit-background» вместе не действуют";
    case CountingProblem::backgroundAboveSamples:
        return "фон «--background» " + value
            + " не ниже ни одного отсчёта: над фоном нет ни одного отсчёта, закон распада "
              "подогнать не к чему";
    case CountingProblem::badDeadTime:
        return "мёртвое время «--dead-time» " + value
            + " должно быть конечным числом не меньше нуля";
    case CountingProblem::badInterval:
        return "время счёта «--interval» " + value + " должно быть конечным числом больше нуля";
    case CountingProblem::deadTimeWithoutInterval:
        return "«--dead-time» без «--interval» не действует";
    case CountingProblem::intervalWithoutDeadTime:
        return "«--interval» без «--dead-time» не действует";
    case CountingProblem::deadTimeSaturated:
        return "у " + sample() + " n·τ/Δt = " + value
            + " — не меньше 1: столько отсчётов счётчик с мёртвым временем «--dead-time» за время "
              "«--interval» насчитать не может";
    case CountingProblem::tooFewForTwoComponents:
        return "для двух компонент («--model two») нужно не меньше пяти отсчётов, а их "
            + formatValue(error.value(), 10);
    }
    return error.what();
}

// `table`, when given, receives the file's table in the report's bytes;
// `counting`, when given, the models beyond the plain decay to fit.
FittedFile fitFile(const std::string& name, std::string* table, const CountingOptions* counting)
{
    FittedFile file;
    std::optional<OutputChannel> report;
    if (table)
        report.emplace(std::make_unique<TableBytes>(*table), name);
    file.name = name;
    try {
        InputChannel input =
            name == "-" ? InputChannel(openStandardInput(), standardInputName) : InputChannel(name);
        const Samples samples = readSamples(input, true);
        // The window reads nothing after the n-th pair; here a look beyond
        // it warns of pairs that have shifted.
        if (input.hasMoreItems())
            say("предупреждение: в файле " + inQuotes(input.fileName()) + " после "
                + std::to_string(samples.count)
                + "-й пары есть ещё элементы, они не читаются; возможно, пары сдвинулись — "
                  "чаще всего из-за десятичной запятой («5 707,1» — это три элемента: 5, 707 и 1)");
        file.list.reserve(static_cast<std::size_t>(samples.count));
        fitAndReport(samples, report ? &*report : nullptr, file.list, file.results);
        if (report)
            report->close();
        const auto times = samples.times.fromOne();
        const auto intensities = samples.intensities.fromOne();
        file.times.assign(times.begin(), times.end());
        file.intensities.assign(intensities.begin(), intensities.end());
        file.statistics = decayStatistics(*samples.exact);
        if (counting) {
            file.exact = *samples.exact;
            try {
                file.counting = analyseCounts(*samples.exact, *counting);
                // Said here too, for CSV and JSON, whose readers see no text.
                if (const auto& large = file.counting->largeDeadTimeCorrections; !large.empty())
                    say("предупреждение: в файле " + inQuotes(input.fileName())
                        + " поправка на мёртвое время больше 10 % у отсчётов " + sampleList(large)
                        + " (" + std::to_string(large.size()) + ")");
            } catch (const CountingInputError& error) {
                throw RunTimeError(ErrorCode::InvalidArgument,
                                   ErrorDetails()
                                       .inFile(input.fileName())
                                       .because(countingProblemText(error, *samples.exact)));
            }
        }
    } catch (const RunTimeError& error) {
        file.error = error;
    } catch (const std::bad_alloc&) {
        file.error =
            RunTimeError(ErrorCode::OutOfMemory,
                         ErrorDetails().inFile(name).because("данные файла не помещаются"));
    }
    return file;
}

// A fit's law as the plot draws it and its legend names it.
DecayPlot::Law lawOf(const DecayEstimate& fit)
{
    const double nowhere = std::numeric_limits<double>::quiet_NaN();
    return DecayPlot::Law{fit.initialIntensity.value_or(nowhere), fit.decayRate,
                          fit.halfLife.value_or(nowhere), fit.halfLifeError,
                          fit.initialIntensityError};
}

// The curves of a counting model: its components as laws, its background
// level, its sum sampled finely enough to look smooth, and the residuals.
DecayPlot::CountingModel modelCurvesOf(const CountingAnalysis& analysis,
                                       const ExactSamples& samples)
{
    const ModelFit& model = analysis.model;
    DecayPlot::CountingModel curves;
    for (const DecayEstimate& component : model.estimates.components)
        curves.components.push_back(lawOf(component));
    if (model.shape.background != BackgroundKind::none) {
        curves.background = model.background;
        curves.backgroundError = model.shape.background == BackgroundKind::fitted
            ? model.estimates.backgroundError
            : std::optional(analysis.backgroundError);
    }
    const auto [first, last] = std::minmax_element(samples.times.begin(), samples.times.end());
    constexpr int steps = 400;
    for (int k = 0; k <= steps; ++k) {
        const double x = *first + (*last - *first) * k / steps;
        curves.sumTimes.push_back(x);
        curves.sum.push_back(model.meanAt(x));
    }
    for (std::size_t k = 0; k < samples.times.size(); ++k)
        curves.residuals.push_back(model.residualAt(samples.times[k], samples.intensities[k]));
    return curves;
}

DecayPlot plotOf(const FittedFile& file, const CommandLine& line)
{
    DecayPlot plot;
    plot.title = !line.plotTitle.empty() ? shownText(line.plotTitle)
        : file.name == "-"               ? standardInputName
                                         : shownText(file.name);
    plot.timeUnit = shownText(line.timeUnit);
    plot.times = file.times;
    plot.intensities = file.intensities;
    plot.counts = file.statistics->poissonOutcome != PoissonOutcome::notCounts;
    // The statistics' laws, so that the legend shows what the text does.
    plot.leastSquares = lawOf(file.statistics->line);
    if (const auto& poisson = file.statistics->poisson;
        poisson && poisson->initialIntensity && poisson->halfLife)
        plot.poisson = lawOf(*poisson);
    if (file.counting && file.counting->model.outcome == ModelOutcome::converged)
        plot.model = modelCurvesOf(*file.counting, *file.exact);
    return plot;
}

struct LoadedPlotModule {
    const PlotModule* module = nullptr;
    std::string error;
};

// Loading the plot module and the libraries it needs takes about as long as
// fitting a large file, so it is loaded while the files are fitted.
std::future<LoadedPlotModule> loadPlotModule()
{
    const auto load = [] {
        LoadedPlotModule loaded;
        loaded.module = loadModule<PlotModule>(plotModuleFile, plotModuleSymbol, loaded.error);
        return loaded;
    };
    // One malloc arena: a thread's own reserves 64 MiB of address space, more
    // than the whole plot needs besides, and under a memory limit it can leave
    // the module's libraries no room.
    tuneMalloc(MallocUse::fewThreads);
    try {
        return std::async(std::launch::async, load);
    } catch (const std::system_error&) {
        // No thread to be had (memory is short): loaded when the plots are drawn.
        return std::async(std::launch::deferred, load);
    }
}

// Where a file is: its device and inode when it exists, else its folder's
// and its name there, so that every spelling of one file compares equal.
using FileIdentity = std::tuple<dev_t, ino_t, std::string>;

std::optional<FileIdentity> identityOf(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0)
        return FileIdentity{status.st_dev, status.st_ino, std::string()};
    const std::size_t nameStart = path.find_last_of('/') + 1;
    const std::string folder = nameStart == 0 ? std::string(".") : path.substr(0, nameStart);
    if (::stat(folder.c_str(), &status) == 0)
        return FileIdentity{status.st_dev, status.st_ino, path.substr(nameStart)};
    return std::nullopt;
}

// Every file the run reads from or writes to, as its message names it.
struct FileRole {
    std::string text;
    bool written;
    std::optional<FileIdentity> identity;
};

// The plot file of the K-th FILE argument (from 0): numbered whenever there are several.
std::string plotNameOf(const CommandLine& line, std::size_t k)
{
    return plotFilePath(line.plotFile, k, line.files.size());
}

// A file written by the run that is also read or written by it for another
// purpose would be destroyed: the command line is wrong. Returns its message.
std::optional<std::string> sameFiles(const CommandLine& line)
{
    std::vector<FileRole> roles;
    if (!line.reportFile.empty())
        roles.push_back(
            {"файл отчёта " + inQuotes(line.reportFile), true, identityOf(line.reportFile)});
    if (!line.plotFile.empty()) {
        const std::size_t plotFiles =
            plotFormatOf(line.plotFile) == PlotFormat::pdf ? 1 : line.files.size();
        for (std::size_t k = 0; k < plotFiles; ++k)
            roles.push_back({"файл графика " + inQuotes(plotNameOf(line, k)), true,
                             identityOf(plotNameOf(line, k))});
    }
    for (const std::string& name : line.files) {
        if (name != "-") {
            roles.push_back({"входной файл " + inQuotes(name), false, identityOf(name)});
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
    return std::nullopt;
}

bool drawPlots(const std::vector<DecayPlot>& plots, const std::vector<std::size_t>& positions,
               const CommandLine& line, std::future<LoadedPlotModule>& loading)
{
    const LoadedPlotModule loaded = loading.get();
    if (!loaded.module) {
        say("графики не нарисованы: " + loaded.error);
        return false;
    }
    // Named after the FILE arguments' positions; the module puts them in place
    // all or none.
    std::vector<std::string> files;
    if (plotFormatOf(line.plotFile) == PlotFormat::pdf)
        files.push_back(line.plotFile);
    else
        for (const std::size_t position : positions)
            files.push_back(plotNameOf(line, position));
    if (const auto failure = loaded.module->writePlots(plots, line.plotFile, files)) {
        say(*failure);
        return false;
    }
    return true;
}

}  // namespace

int runFitMode(const CommandLine& line)
{
    if (const auto same = sameFiles(line)) {
        say(*same + "\nСправка о параметрах: decayfit --help");
        return commandLineErrorStatus;
    }
    // The report replaces an earlier one only when the run ends with a table
    // in it; a report that fails is its own error, and the files go on.
    std::optional<ReplacementFile> report;
    bool reportFailed = false;
    const auto reportError = [&](const RunTimeError& error) {
        say(error.text());
        report.reset();
        reportFailed = true;
    };
    try {
        if (!line.reportFile.empty()) {
            report.emplace(line.reportFile);
            report->holdAgainstOtherCopies();
        }
    } catch (const RunTimeError& error) {
        reportError(error);
    }
    std::future<LoadedPlotModule> plotModule;
    if (!line.plotFile.empty())
        plotModule = loadPlotModule();
    const auto output = makeFitOutput(line.format, stdout, line.timeUnit, line.countingModel());
    std::vector<DecayPlot> plots;
    std::vector<std::size_t> plotPositions;
    bool allFitted = true;
    bool anyFitted = false;
    for (std::size_t k = 0; k < line.files.size(); ++k) {
        const std::string& name = line.files[k];
        std::string table;
        const FittedFile file = fitFile(name, report ? &table : nullptr,
                                        line.countingModel() ? &line.counting : nullptr);
        if (file.error) {
            std::string text = file.error->text();
            if (!line.plotFile.empty())
                text += plotFormatOf(line.plotFile) == PlotFormat::pdf
                    ? " (в " + inQuotes(line.plotFile) + " его графика нет)"
                    : " (график " + inQuotes(plotNameOf(line, k)) + " не записан)";
            say(text);
            allFitted = false;
        } else {
            anyFitted = true;
            if (!line.plotFile.empty()) {
                plots.push_back(plotOf(file, line));
                plotPositions.push_back(k);
            }
            if (report) {
                try {
                    report->write(table);
                } catch (const RunTimeError& error) {
                    reportError(error);
                }
            }
        }
        output->add(file);
        // Each file's results show once it is fitted, and a failed write is
        // caught while its cause is still known.
        flushStandardOutput();
    }
    output->finish();
    flushStandardOutput();
    if (report && anyFitted) {
        try {
            putInPlace(std::span(&*report, 1));
        } catch (const RunTimeError& error) {
            reportError(error);
        }
    }
    report.reset();
    if (!plots.empty() && !drawPlots(plots, plotPositions, line, plotModule))
        allFitted = false;
    return allFitted && !reportFailed ? 0 : 1;
}

}  // namespace decayfit
