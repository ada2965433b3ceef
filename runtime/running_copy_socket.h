// Where the window's copies started in one folder meet: a Unix socket in the
// user's runtime folder, named after the folder and the user, at which the
// copy holding the folder listens and a later start asks it to the front.
// Plain POSIX: Qt Network with the Kerberos and proxy libraries it loads
// would put 1.8 MB into every window for these few bytes (bench/README.md).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

namespace decayfit {

// The socket's path in `runtimeFolder` for `folder` and `user`: the same for
// every path to the folder (through links, with dots), another for another
// folder or user.
std::string runningCopySocketPath(const std::string& runtimeFolder, const std::string& folder,
                                  uid_t user);

// Asks the copy listening at `socketPath` to come to the front, waiting up to
// `wait` for each step (the connection, the question, the answer). True once
// it has answered that it did; false when nothing listens there (no copy, or
// a socket left by one that ended) or nothing answers in time (a stopped
// copy). Nothing but the socket is touched.
bool askRunningCopyToFront(const std::string& socketPath, std::chrono::milliseconds wait);

// One later start's question, on a connection of its own; closed with it.
class RunningCopyQuestion {
public:
    enum class State { incomplete, toFront, refused };

    explicit RunningCopyQuestion(int descriptor) : descriptor_(descriptor) {}
    RunningCopyQuestion(const RunningCopyQuestion&) = delete;
    RunningCopyQuestion& operator=(const RunningCopyQuestion&) = delete;
    ~RunningCopyQuestion();

    // To wait on for what the starter sends.
    int descriptor() const { return descriptor_; }
    // Takes what has come, never waiting: the question whole, not yet whole,
    // or refused (another text, or the starter gone).
    State read();
    // Tells the starter the window is in front; never waits, and a starter
    // that has gone meanwhile is no error.
    void answer();

private:
    int descriptor_;
    std::string received_;
};

// The copy holding the folder listens for later starts while this exists.
class RunningCopyListener {
public:
    // Only for the copy holding the folder's report: a socket of that name
    // is then one left by a copy that ended, and is replaced at once (the
    // new one is made aside, for this user alone, and renamed into place).
    explicit RunningCopyListener(std::string socketPath);
    RunningCopyListener(const RunningCopyListener&) = delete;
    RunningCopyListener& operator=(const RunningCopyListener&) = delete;
    // Closes the socket and removes it.
    ~RunningCopyListener();

    bool isListening() const { return descriptor_ >= 0; }
    // To wait on for a new question.
    int descriptor() const { return descriptor_; }
    // The next question waiting, or none; never waits.
    std::unique_ptr<RunningCopyQuestion> nextQuestion();

private:
    std::string path_;
    int descriptor_ = -1;
};

}  // namespace decayfit
