// The entry point of the window module, the part of the program that loads
// Qt Widgets: plain C++, so that the program's start can load the module
// with dlopen only when the window is wanted.
#pragma once

namespace decayfit {

inline constexpr const char* windowModuleFile = "decayfit-window.so";
// The symbol's version goes up whenever the call changes, so that a stale
// module fails to load instead of being called wrongly.
inline constexpr const char* runWindowSymbol = "decayfit_run_window_v1";
// Shows the window until the program ends and returns the exit status;
// userFolder: work in the user's folder (see user_folder.h).
using RunWindowFunction = int (*)(int argc, char** argv, int userFolder);

}  // namespace decayfit

extern "C" __attribute__((visibility("default"))) int decayfit_run_window_v1(int argc, char** argv,
                                                                             int userFolder);
