// The window's two ways out of the program: the error box of a fatal
// run-time error, and the end itself. Tests put in their own to watch both.
#pragma once

class QString;
class QWidget;

namespace decayfit {

class ProgramEnd {
public:
    virtual ~ProgramEnd() = default;

    // Shows the modal error box of a fatal run-time error and returns once
    // the user has closed it; parent is null when no window is shown yet.
    virtual void showFatalError(QWidget* parent, const QString& text) = 0;
    // Ends the program with this exit status; no further command runs.
    virtual void end(int status) = 0;
};

}  // namespace decayfit
