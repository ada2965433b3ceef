// Starts the program: the command line decides between the window and
// fitting files without one.
#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "cli/fit_mode.h"
#include "cli/modules.h"
#include "cli/standard_output.h"
#include "runtime/process_start.h"
#include "ui/window_module.h"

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
        return decayfit::finishStandardOutput(decayfit::runFitMode(line.fit));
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
