// Starts the program: the command line decides between the window, the
// window of one's own measurements and fitting files without one.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/fit_mode.h"
#include "cli/modules.h"
#include "cli/standard_output.h"
#include "runtime/process_start.h"
#include "ui/measurements/measurements_module.h"
#include "ui/window_module.h"

namespace {

int runMeasurements(int argc, char** argv, const std::vector<std::string>& files)
{
    std::string error;
    const auto* module = decayfit::loadModule<decayfit::MeasurementsModule>(
        decayfit::measurementsModuleFile, decayfit::measurementsModuleSymbol, error);
    if (!module) {
        std::fprintf(stderr, "decayfit: %s\n", error.c_str());
        return 1;
    }
    return module->run(argc, argv, files);
}

// Memory that runs out past the run's own catches still ends with a message;
// the files being written go as the stack unwinds, and nothing is left.
int fitSaying(const decayfit::CommandLine& line)
{
    try {
        return decayfit::runFitMode(line.fit);
    } catch (const std::bad_alloc&) {
        std::fputs("decayfit: Ошибка 7: недостаточно памяти: выполнение прервано, файлы, которые "
                   "оно писало, не записаны\n",
                   stderr);
        return 1;
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    decayfit::prepareProcess();
    const decayfit::CommandLine line = decayfit::parseCommandLine(argc, argv);
    switch (line.mode) {
    case decayfit::CommandLine::Mode::Message:
        std::fputs(line.message.c_str(), stdout);
        return decayfit::finishStandardOutput(0);
    case decayfit::CommandLine::Mode::Error:
        std::fputs(line.message.c_str(), stderr);
        return decayfit::commandLineErrorStatus;
    case decayfit::CommandLine::Mode::Fit:
        // A reader that goes early (| head) leaves the report and graphs whole.
        decayfit::holdOffBrokenPipes();
        return decayfit::finishStandardOutput(fitSaying(line));
    case decayfit::CommandLine::Mode::Open:
        return runMeasurements(argc, argv, line.openFiles);
    case decayfit::CommandLine::Mode::Window:
        break;
    }
    std::string error;
    const auto* window = decayfit::loadModule<decayfit::WindowModule>(
        decayfit::windowModuleFile, decayfit::windowModuleSymbol, error);
    if (!window) {
        std::fprintf(stderr, "decayfit: %s\n", error.c_str());
        return 1;
    }
    return window->run(argc, argv, line.userFolder);
}
