// Fitting sample files from the command line, without a window: each file's
// fit and table, with statistics, on standard output as text, CSV or JSON;
// the tables in a report file and the graphs in a plot file if asked for. A
// file that fails is said on standard error, and the others go on.
#pragma once

#include "cli/command_line.h"

namespace decayfit {

// Returns the exit status: 0 when every file was fitted and every output
// written, 1 otherwise, and 2, with nothing touched, when the report, the
// graphs and the sample files are not all different files.
int runFitMode(const FitRequest& request);

}  // namespace decayfit
