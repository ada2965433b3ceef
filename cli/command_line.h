// The program's command line, parsed once at start: what the program is to
// do (the window, or fitting files without one), with what files, and the
// texts of --help and --version.
#pragma once

#include <string>
#include <vector>

#include "fit/numerics/counting_models.h"

namespace decayfit {

enum class OutputFormat { Text, Csv, Json };

struct CommandLine {
    enum class Mode {
        Window,   // the window, in the current folder or the user's folder
        Fit,      // --fit FILE...: no window, no display
        Message,  // --help or --version: `message` goes to standard output
        Error,    // a wrong command line: `message` goes to standard error
    };
    Mode mode = Mode::Window;
    bool userFolder = false;         // --user-folder
    std::vector<std::string> files;  // --fit's sample files; "-" is standard input
    std::string reportFile;          // --report FILE, or empty
    std::string plotFile;            // --plot FILE, or empty
    std::string plotTitle;           // --title TEXT for the graphs, or empty
    std::string timeUnit;            // --time-unit UNIT of the samples' times, or empty
    OutputFormat format = OutputFormat::Text;
    // --background, --background-error, --fit-background, --dead-time,
    // --interval and --model: the models of counting data, checked here
    // against each other (what depends on the data is checked by the fit).
    CountingOptions counting;
    std::string message;

    // Whether a model beyond the plain decay is asked for (--model one alone is not one).
    bool countingModel() const;
};

// Exit status of a wrong command line.
inline constexpr int commandLineErrorStatus = 2;

CommandLine parseCommandLine(int argc, char** argv);

}  // namespace decayfit
