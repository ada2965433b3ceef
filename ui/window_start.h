// How a window module starts Qt: what must be there first (descriptors,
// stack, memory, fontconfig's own cache), and Qt's messages watched while
// the windows run, so that a window that cannot show says why in one line.
#pragma once

#include <cstddef>
#include <string>

namespace decayfit {

struct WindowStart {
    const char* window;  // as the message names it: "окно", "окно «Свои измерения»"
    std::size_t neededToStart;  // address space beyond the program's when Qt starts
    std::size_t neededToShow;   // and once the windows are made
};

// Before the QApplication is made: the needs met, or the program ends saying
// why; the menu bars the windows' own (no D-Bus asked for a global one); Qt's
// messages watched.
void prepareWindowStart(const WindowStart& start);
// Once the QApplication is made: the platform's messages pass from now on;
// the desktop entry and the icon named.
void applicationStarted();
// Once the windows are made: the program ends, saying why, where memory is
// too short to show them.
void requireRoomToShow();

// Ends the program at once: the window cannot show, and why.
[[noreturn]] void cannotShow(const std::string& why);

}  // namespace decayfit
