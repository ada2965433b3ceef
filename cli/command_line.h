// The program's command line, parsed once at start into what the program is
// to do: the window, the window of one's own measurements, or fitting files
// without one (the request below), and the texts of --help and --version.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fit/analysis/analysis_options.h"
#include "fit/output/result_views.h"
#include "fit/output/summary_plot_view.h"
#include "plot/plot_file_names.h"

namespace decayfit {

// Where the graphs go: the format the path's extension names and the file of
// each FILE argument's graph. A PDF holds every graph, a page each; SVG and
// PNG take a file each, numbered when there are several.
struct PlotTargets {
    std::string path;  // --plot as given
    PlotFormat format = PlotFormat::svg;
    std::vector<std::string> fileOf;  // by the FILE argument's position

    bool oneFileForAll() const { return format == PlotFormat::pdf; }
    // Every file the graphs may be written to, each once.
    std::vector<std::string> files() const;
};

// --fit FILE... with its options.
struct FitRequest {
    std::vector<std::string> files;  // the sample files; "-" is standard input
    OutputFormat format = OutputFormat::text;
    std::string reportFile;  // --report FILE, or empty
    std::optional<PlotTargets> plot;
    std::string plotTitle;     // --title TEXT for the graphs, or empty
    AnalysisOptions analysis;  // the counting models and --expect (checked), --time-unit
    std::string summaryPlot;   // --summary-plot FILE, or empty
    SummarySort summarySort = SummarySort::given;
};

struct CommandLine {
    enum class Mode {
        Window,   // the window, in the current folder or the user's folder
        Open,     // --open [FILE...]: a window of one's own measurements for each file
        Fit,      // --fit FILE...: no window, no display
        Message,  // --help or --version: `message` goes to standard output
        Error,    // a wrong command line: `message` goes to standard error
    };
    Mode mode = Mode::Window;
    bool userFolder = false;             // --user-folder
    std::vector<std::string> openFiles;  // --open FILE...
    FitRequest fit;
    std::string message;
};

// Exit status of a wrong command line.
inline constexpr int commandLineErrorStatus = 2;

CommandLine parseCommandLine(int argc, char** argv);

}  // namespace decayfit
