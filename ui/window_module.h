// The window module, decayfit-window.so: the part of the program that loads
// Qt Widgets. Plain C++, so that the program's start loads the module with
// dlopen only when the window is wanted and calls it through WindowModule.
#pragma once

namespace decayfit {

class WindowModule {
public:
    // Shows the window until the program ends and returns the exit status;
    // userFolder: work in the user's folder (see user_folder.h).
    virtual int run(int argc, char** argv, bool userFolder) const = 0;

protected:
    WindowModule() = default;
    WindowModule(const WindowModule&) = default;
    WindowModule& operator=(const WindowModule&) = default;
    ~WindowModule() = default;
};

// The module's file name and its one exported symbol, the function that gives
// the module's WindowModule.
inline constexpr const char* windowModuleFile = "decayfit-window.so";
inline constexpr const char* windowModuleSymbol = "decayfit_window_module";

}  // namespace decayfit

extern "C" __attribute__((visibility("default"))) const decayfit::WindowModule&
decayfit_window_module();
