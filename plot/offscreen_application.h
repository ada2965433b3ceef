// The QApplication that drawing a chart needs, made on Qt's offscreen platform
// for as long as plots are drawn, in a process that may have none.
#pragma once

#include <QtGlobal>
#include <memory>
#include <optional>
#include <string>

#include "plot/drawing_threads.h"

class QApplication;

namespace decayfit {

class OffscreenApplication {
public:
    // Uses the process's QApplication if there is one; otherwise makes one on the
    // offscreen platform, whatever QT_QPA_PLATFORM says, and leaves the
    // environment as it was. Qt's debug and warning messages are not printed
    // while it lives, and drawing keeps to DrawingThreads. Must be made on the
    // main thread.
    OffscreenApplication();
    ~OffscreenApplication();
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;

    // Why there is no QApplication to draw with, or no font to draw the texts
    // with (Russian), or nothing when both are there.
    const std::optional<std::string>& error() const { return error_; }

private:
    void checkFonts();
    void startThreads();

    int argc_ = 1;
    char name_[16] = "decayfit-plot";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
    std::optional<std::string> error_;
    QtMessageHandler previousHandler_ = nullptr;
    std::optional<DrawingThreads> threads_;
};

}  // namespace decayfit
