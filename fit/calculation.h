// One calculation run: reads a sample file, fits the decay law, and writes
// the report to the list and the table to the report file.
#pragma once

#include <string>
#include <string_view>

#include "fit/decay_model.h"
#include "fit/list_box.h"
#include "runtime/channels.h"

namespace decayfit {

inline constexpr std::string_view titleLine = "y=I0*EXP(-0.693*x/t) ";
inline constexpr std::string_view listTableHeader =
    "      N            X             Yэ               Yр";
inline constexpr std::string_view fileTableHeader =
    "      N             X          Yэ            Yр";

// Appends table row k of the report: k, the time, the measured and the
// fitted intensity.
void appendTableRow(std::string& row, int k, float time, float measured, float fitted);

// Reads n and n samples from `samples`, fits them into `results`, appends
// the report to `list` and writes its table to `report`. Every sample is
// read and the fit done before the first line, so a run that fails there
// adds nothing. Every line written has reached the operating system when it
// returns, or when it raises a run-time error.
void runCalculation(InputChannel& samples, OutputChannel& report, ListBox& list,
                    FitResults& results);

}  // namespace decayfit
