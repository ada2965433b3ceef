#include "fit/analysis/file_analysis.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "fit/analysis/path_hints.h"
#include "fit/analysis/suspicious_samples.h"
#include "fit/run/calculation.h"
#include "fit/text/figure_words.h"
#include "fit/text/measured_text.h"
#include "runtime/byte_streams.h"
#include "runtime/file_streams.h"
#include "runtime/input_channel.h"
#include "runtime/output_channel.h"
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
    const std::string sample = error.sample() && *error.sample() < samples.times.size()
        ? sampleText(samples, *error.sample())
        : std::string("одного из отсчётов");
    switch (error.problem()) {
    case CountingProblem::notCounts:
        return "модели фона, мёртвого времени и двух компонент берут числа отсчётов, а у " + sample
            + " интенсивность — не целое число";
    case CountingProblem::negativeCount:
        return "у " + sample + " интенсивность не может быть числом отсчётов";
    case CountingProblem::backgroundAboveSamples:
        return "фон «--background» " + formatValue(error.value(), 10)
            + " не ниже ни одного отсчёта: над фоном нет ни одного отсчёта, закон распада "
              "подогнать не к чему";
    case CountingProblem::deadTimeSaturated:
        // Beyond the numbers (a huge τ over a tiny Δt), the ratio has no value to show.
        return "у " + sample + " n·τ/Δt "
            + (std::isfinite(error.value()) ? "= " + formatValue(error.value(), 10)
                                            : std::string("больше любого числа (переполнение)"))
            + " — не меньше 1: столько отсчётов счётчик с мёртвым временем «--dead-time» за время "
              "«--interval» насчитать не может";
    case CountingProblem::tooFewForTwoComponents:
        return "для двух компонент («--model two») нужно не меньше пяти отсчётов, а их "
            + formatValue(error.value(), 10);
    }
    return error.what();
}

void warn(FileAnalysis& file, WarningKind kind, const std::string& fileName, std::string text)
{
    file.warnings.push_back({kind, "в файле " + inQuotes(fileName) + " " + std::move(text)});
}

void analyseCountsOf(FileAnalysis& file, const std::string& fileName)
{
    try {
        // The statistics' Poisson fit is the models' plain decay: made once.
        const std::optional<ModelFit>& plain = file.statistics->plainFit;
        file.counting =
            analyseCounts(*file.exact, file.options.counting, plain ? &*plain : nullptr);
    } catch (const CountingInputError& error) {
        throw RunTimeError(
            ErrorCode::InvalidArgument,
            ErrorDetails().inFile(fileName).because(countingProblemText(error, *file.exact)));
    }
    if (const auto& large = file.counting->largeDeadTimeCorrections; !large.empty())
        warn(file, WarningKind::largeDeadTimeCorrections, fileName,
             "поправка на мёртвое время больше 10 % у отсчётов " + sampleList(large) + " ("
                 + std::to_string(large.size()) + ")");
}

// Whether the table failed only for ln of a count of 0: every intensity a
// whole number of 0 or more, one of them 0, and the times finite and not all
// one (else the table's error is the file's).
bool onlyZeroCountsFailed(const RunTimeError& error, const Samples& samples)
{
    if (error.code() != ErrorCode::InvalidArgument || !samples.exact
        || !samples.exact->wholeIntensities)
        return false;
    const std::vector<double>& x = samples.exact->times;
    const std::vector<double>& y = samples.exact->intensities;
    return std::all_of(y.begin(), y.end(), [](double v) { return v >= 0.0; })
        && std::any_of(y.begin(), y.end(), [](double v) { return v == 0.0; })
        && std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); })
        && std::any_of(x.begin(), x.end(), [&](double v) { return v != x.front(); });
}

void readAndFit(FileAnalysis& file, InputChannel& input, bool reportBytes)
{
    std::optional<OutputChannel> report;
    if (reportBytes)
        report.emplace(std::make_unique<TableBytes>(file.reportBytes), file.name);
    Samples samples = readSamples(input, true);
    // The window reads nothing after the n-th pair; here a look beyond it
    // warns of pairs that have shifted.
    if (input.hasMoreItems())
        warn(file, WarningKind::itemsLeftOver, input.fileName(),
             "после " + std::to_string(samples.count)
                 + "-й пары есть ещё элементы, они не читаются; возможно, пары сдвинулись — "
                   "чаще всего из-за десятичной запятой («5 707,1» — это три элемента: 5, 707 "
                   "и 1)");
    file.list.reserve(static_cast<std::size_t>(samples.count));
    try {
        fitAndReport(samples, report ? &*report : nullptr, file.list, file.table);
    } catch (const RunTimeError& error) {
        if (!onlyZeroCountsFailed(error, samples))
            throw;
        file.tableError = error;
    }
    if (report)
        report->close();
    const auto times = samples.times.fromOne();
    const auto intensities = samples.intensities.fromOne();
    file.times.assign(times.begin(), times.end());
    file.intensities.assign(intensities.begin(), intensities.end());
    file.exact = std::move(*samples.exact);
    file.statistics = decayStatistics(*file.exact);
    if (asksForModel(file.options.counting))
        analyseCountsOf(file, input.fileName());
    file.quote = quoteOf(*file.statistics, file.counting ? &*file.counting : nullptr);
    for (FileWarning& warning : suspiciousSamples(*file.exact, file.quote))
        warn(file, warning.kind, input.fileName(), std::move(warning.text));
    if (file.quote && file.options.expected)
        file.expected = deviationsOf(*file.quote, *file.options.expected);
}

// Reads the samples from what `open` gives, fits and analyses them.
template <class Open>
FileAnalysis analyse(const std::string& name, const AnalysisOptions& options, bool reportBytes,
                     Open open)
{
    FileAnalysis file;
    file.name = name;
    file.options = options;
    try {
        InputChannel input = open();
        readAndFit(file, input, reportBytes);
    } catch (const RunTimeError& error) {
        file.error = withPathHint(error, name);
    } catch (const std::bad_alloc&) {
        file.error =
            RunTimeError(ErrorCode::OutOfMemory,
                         ErrorDetails().inFile(name).because("данные файла не помещаются"));
    }
    return file;
}

}  // namespace

std::string shownFileName(const std::string& name)
{
    return name == "-" ? std::string(standardInputName) : shownText(name);
}

FileAnalysis analyseFile(const std::string& name, const AnalysisOptions& options, bool reportBytes)
{
    return analyse(name, options, reportBytes, [&] {
        // A pipe named on the command line (<(command), a FIFO) is read as
        // standard input is.
        return name == "-" ? InputChannel(openStandardInput(), standardInputName)
                           : InputChannel(openNamedInput(name), name);
    });
}

FileAnalysis analyseSampleText(const std::string& name, std::string text,
                               const AnalysisOptions& options)
{
    return analyse(name, options, false, [&] {
        return InputChannel(std::make_unique<TextSource>(std::move(text)), name);
    });
}

}  // namespace decayfit
