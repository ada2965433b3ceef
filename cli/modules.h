// The program's modules: shared libraries beside the program (in its build
// folder) or in its library folder, loaded only when a window or a plot is
// asked for, so that fitting from the command line never loads Qt's Widgets.
#pragma once

#include <string>

namespace decayfit {

// The module's symbol, or nullptr with the reason in `error`.
void* moduleSymbol(const char* file, const char* symbol, std::string& error);

}  // namespace decayfit
