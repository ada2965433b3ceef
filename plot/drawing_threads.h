// The few threads that drawing shares out its work to: Qt's global thread pool,
// held to a small fixed number of threads with small stacks and one malloc arena,
// all started before anything is drawn, so that no drawing waits for a thread
// that could not start; Qt's pool for image work (Qt 6.6 on) is off meanwhile.
#pragma once

#include <optional>
#include <string>

namespace decayfit {

class DrawingThreads {
public:
    // The pool's threads while an object lives; every drawing call hands its work to them.
    static constexpr int count = 4;

    // Bounds the pool and malloc, then starts the pool's threads. Made while a
    // QApplication lives; after a failure that application must not end, for
    // its end would wait for the thread that never started.
    DrawingThreads();
    // Gives the pool its earlier bounds back (malloc keeps its one arena).
    ~DrawingThreads();
    DrawingThreads(const DrawingThreads&) = delete;
    DrawingThreads& operator=(const DrawingThreads&) = delete;

    // Why the threads are not there (Russian), or nothing when they are.
    const std::optional<std::string>& error() const { return error_; }

private:
    int previousMaxThreads_ = 0;
    int previousExpiry_ = 0;
    unsigned previousStackSize_ = 0;
    bool guiPoolSwitchSet_ = false;  // by this object, so that it leaves with it
    std::optional<std::string> error_;
};

}  // namespace decayfit
