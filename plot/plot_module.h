// The plot module, decayfit-plot.so: the only part of the program that loads
// Qt Widgets, Gui and Charts. The command line includes this header without
// Qt, loads the module with dlopen and calls it through PlotModule.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "fit/output/decay_plot.h"
#include "fit/output/summary_plot.h"

namespace decayfit {

// What one call draws: the graphs of the files to `files` in the format of
// the extension of `path` (--plot), and the picture of a batch to
// `summaryPath` in the format of its own extension (--summary-plot). Either
// may be left out: no plots, or no summary.
struct PlotRequest {
    std::span<const DecayPlot> plots;
    std::string path;  // UTF-8
    std::span<const std::string> files;
    const SummaryPlot* summary = nullptr;
    std::string summaryPath = {};  // UTF-8
};

class PlotModule {
public:
    // Writes what the request asks for, as writePlots() below does, with the
    // summary's picture as one more file: every file is put in place, or
    // none. A summary of more rows than one SVG or PNG picture holds is
    // refused (a PDF gets as many pages as it needs).
    virtual std::optional<std::string> writeFiles(const PlotRequest& request) const = 0;

    // Draws the plots and writes them in the format of the extension of `path`
    // (UTF-8) to `files`: one file for a PDF, which holds every plot a page,
    // otherwise one file a plot, in order. Returns nothing when
    // every file is written, otherwise a Russian message that names the file
    // and the cause. Each file is written under a temporary name and renamed
    // into place when complete; with several files, none is put in place
    // unless all of them could be. Only one file is open at a time.
    //
    // Call it from the main thread. It makes a QApplication on Qt's offscreen
    // platform for the call and removes it afterwards, whatever QT_QPA_PLATFORM
    // says: no display is needed. A QApplication of the caller's is used as it
    // is; any other Qt application object must be gone before the call. Qt's
    // warnings during the call are not printed.
    std::optional<std::string> writePlots(std::span<const DecayPlot> plots, const std::string& path,
                                          std::span<const std::string> files) const
    {
        return writeFiles(PlotRequest{plots, path, files});
    }

protected:
    PlotModule() = default;
    PlotModule(const PlotModule&) = default;
    PlotModule& operator=(const PlotModule&) = default;
    ~PlotModule() = default;
};

// The module's file name (in the folder the program installs it to) and its
// one exported symbol, the function that gives the module's PlotModule.
inline constexpr const char* plotModuleFile = "decayfit-plot.so";
inline constexpr const char* plotModuleSymbol = "decayfit_plot_module";

}  // namespace decayfit

extern "C" __attribute__((visibility("default"))) const decayfit::PlotModule&
decayfit_plot_module();
