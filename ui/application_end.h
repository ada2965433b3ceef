// The program's real ending: the standard error box, then the end of the
// event loop with the given exit status.
#pragma once

#include <optional>

#include "ui/program_end.h"

namespace decayfit {

class ApplicationEnd : public ProgramEnd {
public:
    void showFatalError(QWidget* parent, const QString& text) override;
    void end(int status) override;

    // The status passed to end(), once it has been called. Before the event
    // loop runs (a failed Load) ending it does nothing, so main returns this.
    std::optional<int> exitStatus() const { return status_; }

private:
    std::optional<int> status_;
};

}  // namespace decayfit
