#include "cli/fit_mode.h"

#include <cstdio>
#include <future>
#include <optional>
#include <vector>

#include "cli/fit_output.h"
#include "cli/modules.h"
#include "fit/calculation.h"
#include "fit/decay_statistics.h"
#include "plot/decay_plot.h"
#include "runtime/channels.h"
#include "runtime/file_streams.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

// The report of a run that asks for none.
struct Nowhere : ByteSink {
    TransferResult write(const char*, std::size_t size) override { return {size, 0}; }
    int close() override { return 0; }
};

constexpr const char* standardInputName = "стандартный ввод";

void say(const std::string& text)
{
    std::fputs(("decayfit: " + text + "\n").c_str(), stderr);
}

FittedFile fitFile(const std::string& name, OutputChannel& report)
{
    FittedFile file;
    file.name = name;
    try {
        InputChannel input =
            name == "-" ? InputChannel(openStandardInput(), standardInputName) : InputChannel(name);
        const Samples samples = readSamples(input);
        // The window reads nothing after the n-th pair; here a look beyond
        // it warns of pairs that have shifted.
        if (input.hasMoreItems())
            say("предупреждение: в файле «" + input.fileName() + "» после "
                + std::to_string(samples.count)
                + "-й пары есть ещё элементы, они не читаются; возможно, пары сдвинулись — "
                  "чаще всего из-за десятичной запятой («5 707,1» — это три элемента: 5, 707 и 1)");
        file.list.reserve(static_cast<std::size_t>(samples.count));
        fitAndReport(samples, report, file.list, file.results);
        const auto times = samples.times.fromOne();
        const auto intensities = samples.intensities.fromOne();
        file.times.assign(times.begin(), times.end());
        file.intensities.assign(intensities.begin(), intensities.end());
        file.statistics = decayStatistics(times, intensities);
    } catch (const RunTimeError& error) {
        file.error = error;
    } catch (const std::bad_alloc&) {
        file.error =
            RunTimeError(ErrorCode::OutOfMemory,
                         ErrorDetails().inFile(name).because("данные файла не помещаются"));
    }
    return file;
}

DecayPlot plotOf(const FittedFile& file)
{
    DecayPlot plot;
    plot.title = file.name == "-" ? standardInputName : file.name;
    plot.times = file.times;
    plot.intensities = file.intensities;
    plot.leastSquares = {file.results.initialIntensity, file.results.halfLife,
                         file.statistics->line.halfLifeError};
    if (const auto& poisson = file.statistics->poisson;
        poisson && poisson->initialIntensity && poisson->halfLife)
        plot.poisson =
            DecayPlot::Law{*poisson->initialIntensity, *poisson->halfLife, poisson->halfLifeError};
    return plot;
}

struct LoadedPlotModule {
    WritePlotsFunction write = nullptr;
    std::string error;
};

// Loading the plot module and the libraries it needs takes about as long as
// fitting a large file, so it is loaded while the files are fitted.
std::future<LoadedPlotModule> loadPlotModule()
{
    return std::async(std::launch::async, [] {
        LoadedPlotModule module;
        module.write = reinterpret_cast<WritePlotsFunction>(
            moduleSymbol(plotModuleFile, writePlotsSymbol, module.error));
        return module;
    });
}

bool drawPlots(const std::vector<DecayPlot>& plots, const std::string& path,
               std::future<LoadedPlotModule>& loading)
{
    const LoadedPlotModule module = loading.get();
    const WritePlotsFunction write = module.write;
    if (!write) {
        say("графики не нарисованы: " + module.error);
        return false;
    }
    char message[2048] = {};
    if (write(plots.data(), plots.size(), path.c_str(), message, sizeof message) != 0) {
        say(message);
        return false;
    }
    return true;
}

}  // namespace

int runFitMode(const CommandLine& line)
{
    std::optional<OutputChannel> report;
    try {
        if (!line.reportFile.empty())
            report.emplace(line.reportFile);
        else
            report.emplace(std::make_unique<Nowhere>(), std::string());
    } catch (const RunTimeError& error) {
        say(error.text());
        return 1;
    }
    std::future<LoadedPlotModule> plotModule;
    if (!line.plotFile.empty())
        plotModule = loadPlotModule();
    const auto output = makeFitOutput(line.format, stdout);
    std::vector<DecayPlot> plots;
    bool allFitted = true;
    for (const std::string& name : line.files) {
        const FittedFile file = fitFile(name, *report);
        if (file.error) {
            say(file.error->text());
            allFitted = false;
        } else if (!line.plotFile.empty()) {
            plots.push_back(plotOf(file));
        }
        output->add(file);
    }
    output->finish();
    std::fflush(stdout);
    try {
        report->close();
    } catch (const RunTimeError& error) {
        say(error.text());
        allFitted = false;
    }
    if (!plots.empty() && !drawPlots(plots, line.plotFile, plotModule))
        allFitted = false;
    return allFitted ? 0 : 1;
}

}  // namespace decayfit
