// The program's modules: shared libraries beside the program (in its build
// folder) or in its library folder, loaded only when a window or a plot is
// asked for, so that fitting from the command line never loads Qt's Widgets.
// A module takes the numeric core from the program, which exports it.
#pragma once

#include <string>

namespace decayfit {

// The module's symbol, or nullptr with the reason in `error`.
void* moduleSymbol(const char* file, const char* symbol, std::string& error);

// The object that a module's one symbol, a function `const Module& ()`,
// gives; nullptr with the reason in `error`. The module stays loaded.
template <class Module>
const Module* loadModule(const char* file, const char* symbol, std::string& error)
{
    using Factory = const Module& (*)();
    void* const factory = moduleSymbol(file, symbol, error);
    return factory ? &reinterpret_cast<Factory>(factory)() : nullptr;
}

}  // namespace decayfit
