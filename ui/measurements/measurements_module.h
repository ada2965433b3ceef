// The module of the window for one's own measurements, decayfit-measurements.so:
// the table of samples, the fit as it is edited, the graph. Plain C++, so that
// the program's start loads it with dlopen only for --open and calls it
// through MeasurementsModule; the seed window's module knows nothing of it.
#pragma once

#include <string>
#include <vector>

namespace decayfit {

class MeasurementsModule {
public:
    // Opens a window for each sample file (none: one window with an empty
    // table) and runs until the last is closed; returns the exit status.
    // argv may hold Qt's own options, which Qt takes.
    virtual int run(int argc, char** argv, const std::vector<std::string>& files) const = 0;

protected:
    MeasurementsModule() = default;
    MeasurementsModule(const MeasurementsModule&) = default;
    MeasurementsModule& operator=(const MeasurementsModule&) = default;
    ~MeasurementsModule() = default;
};

// The module's file name and its one exported symbol, the function that
// gives the module's MeasurementsModule.
inline constexpr const char* measurementsModuleFile = "decayfit-measurements.so";
inline constexpr const char* measurementsModuleSymbol = "decayfit_measurements_module";

}  // namespace decayfit

extern "C" __attribute__((visibility("default"))) const decayfit::MeasurementsModule&
decayfit_measurements_module();
