#include "fit/run/calculation.h"

#include <cstdint>
#include <vector>

#include "fit/run/report.h"
#include "runtime/int16.h"
#include "runtime/run_time_error.h"
#include "runtime/single_array.h"

namespace decayfit {

namespace {

// Flushes the report however the run ends, so that rows written before a
// fault of the model are in the file too.
class FlushOnExit {
public:
    explicit FlushOnExit(OutputChannel* channel) : channel_(channel) {}
    FlushOnExit(const FlushOnExit&) = delete;
    FlushOnExit& operator=(const FlushOnExit&) = delete;
    ~FlushOnExit()
    {
        try {
            if (channel_ && channel_->isOpen())
                channel_->flush();
        } catch (...) {
            // The error that ended the run is the one to report.
        }
    }

private:
    OutputChannel* channel_;
};

}  // namespace

Samples readSamples(InputChannel& samples, bool exact)
{
    const std::int16_t n = samples.readInteger16("целое число отсчётов от 2 до 32767");
    // Said here, where the count is known to be the cause: the arrays and
    // the fit would each fail on it in words of their own.
    if (n < 2)
        throw RunTimeError(ErrorCode::TypeMismatch,
                           ErrorDetails()
                               .inFile(samples.fileName())
                               .atItem(samples.itemsRead(), "число отсчётов " + std::to_string(n))
                               .because("нужно от 2 до 32767 отсчётов"));
    Samples read{samples.fileName(), n, SingleArray(n), SingleArray(n), std::nullopt, std::nullopt};
    std::vector<ExactItem> items;
    // The channel lets go of `items` however the reading ends.
    struct Collecting {
        InputChannel& channel;
        ~Collecting() { channel.collectExactItems(nullptr); }
    } collecting{samples};
    if (exact) {
        items.reserve(2 * static_cast<std::size_t>(n));
        samples.collectExactItems(&items);
    }
    bool nonPositiveSeen = false;
    forOneTo(n, [&](std::int16_t k) {
        float& intensity = read.intensities.at(k);
        samples.readSingles(read.times.at(k), intensity);
        if (!nonPositiveSeen && !(intensity > 0)) {
            nonPositiveSeen = true;
            if (!samples.underflowedSingle().empty())
                read.underflow =
                    Samples::Underflow{k, samples.itemsRead(), samples.underflowedSingle()};
        }
    });
    if (exact) {
        ExactSamples& e = read.exact.emplace();
        e.times.reserve(items.size() / 2);
        e.intensities.reserve(items.size() / 2);
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
            e.times.push_back(items[i].value);
            e.intensities.push_back(items[i + 1].value);
            e.wholeIntensities &= items[i + 1].whole;
        }
    }
    return read;
}

void fitSamples(const Samples& samples, FitResults& results)
{
    try {
        fitDecayLaw(samples.times, samples.intensities, samples.count, results);
    } catch (const RunTimeError& error) {
        // The ln of the first intensity of 0 or less: when that 0 is only a
        // single's limit, the item is the cause, not its ln.
        if (error.code() != ErrorCode::InvalidArgument || !samples.underflow)
            throw error.inFile(samples.fileName);
        const Samples::Underflow& u = *samples.underflow;
        throw RunTimeError(ErrorCode::InvalidArgument,
                           ErrorDetails()
                               .inFile(samples.fileName)
                               .atItem(u.item, u.text)
                               .because("интенсивность отсчёта " + std::to_string(u.sample)
                                        + " по модулю меньше наименьшего числа одинарной "
                                          "точности (1.401298E-45) и читается как 0, а "
                                          "логарифм 0 не определён"));
    }
}

void fitAndReport(const Samples& samples, OutputChannel* report, ReportSink& list,
                  FitResults& results)
{
    // Errors of the fit and the model name the sample file, as those of
    // reading it do.
    const auto inSampleFile = [&](auto&& step) {
        try {
            return step();
        } catch (const RunTimeError& error) {
            throw error.inFile(samples.fileName);
        }
    };
    const SingleArray& x = samples.times;
    const SingleArray& y = samples.intensities;
    const std::int16_t n = samples.count;
    fitSamples(samples, results);

    FlushOnExit flushOnExit(report);
    list.append(titleLine);
    list.append(initialIntensityLine(results.initialIntensity));
    list.append(halfLifeLine(results.halfLife));
    list.append(listTableHeader);
    if (report)
        report->writeLine(fileTableHeader);
    char text[maxRowLength];  // one buffer for every row: no allocation per row
    forOneTo(n, [&](std::int16_t k) {
        const ReportRow row{k, x.at(k), y.at(k),
                            inSampleFile([&] { return decayLaw(x.at(k), results); })};
        const std::string_view rowText(text, static_cast<std::size_t>(writeRow(text, row) - text));
        list.appendRow(row, rowText);
        if (report)
            report->writeLine(rowText);
    });
    list.append({});
    if (report) {
        report->writeLine();
        report->flush();
    }
}

void runCalculation(InputChannel& samples, OutputChannel& report, ReportSink& list,
                    FitResults& results)
{
    fitAndReport(readSamples(samples), &report, list, results);
}

}  // namespace decayfit
