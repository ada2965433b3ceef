// The plot module, decayfit-plot.so: the only part of the program that loads
// Qt Widgets, Gui and Charts. The command line includes this header without
// Qt, loads the module with dlopen and calls it through PlotModule.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "fit/output/decay_plot.h"

namespace decayfit {

class PlotModule {
public:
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
    virtual std::optional<std::string> writePlots(std::span<const DecayPlot> plots,
                                                  const std::string& path,
                                                  std::span<const std::string> files) const = 0;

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
