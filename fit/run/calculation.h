// One calculation run: reads a sample file, fits the decay law, and hands
// the report (fit/run/report.h) to the list, its table to the report file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fit/numerics/decay_model.h"
#include "fit/numerics/estimates.h"
#include "fit/run/report_sink.h"
#include "runtime/input_channel.h"
#include "runtime/output_channel.h"
#include "runtime/single_array.h"

namespace decayfit {

// The samples of one file as a run reads them: the count n, then the times
// and intensities at indices 1..n of arrays from 0 to n.
struct Samples {
    std::string fileName;
    std::int16_t count;
    SingleArray times;
    SingleArray intensities;
    // The first intensity of 0 or less, when it is 0 only because its item
    // lies below the smallest single: its sample, item and quoted text.
    struct Underflow {
        std::int16_t sample = 0;
        long long item = 0;
        std::string text;
    };
    std::optional<Underflow> underflow;
    // The same items in double precision, for the statistics; read only
    // when asked for.
    std::optional<ExactSamples> exact;
};

// Reads the count (2 to 32767) and that many pairs; with `exact`, each item
// a second time in double precision too.
Samples readSamples(InputChannel& samples, bool exact = false);
// Fits the samples into `results` (see fitDecayLaw); its errors name the
// sample file.
void fitSamples(const Samples& samples, FitResults& results);
// Fits the samples into `results`, appends the report to `list`, each table
// row with its fields (ReportSink::appendRow), and writes its table to `report`
// unless that is nullptr (see runCalculation).
void fitAndReport(const Samples& samples, OutputChannel* report, ReportSink& list,
                  FitResults& results);

// Reads n and n samples from `samples`, fits them into `results`, appends
// the report to `list` and writes its table to `report`. Every sample is
// read and the fit done before the first line, so a run that fails there
// adds nothing. Every line written has reached the operating system when it
// returns, or when it raises a run-time error.
void runCalculation(InputChannel& samples, OutputChannel& report, ReportSink& list,
                    FitResults& results);

}  // namespace decayfit
