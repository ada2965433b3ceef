// The program's own temporary files beside the files they become: their short
// names, their removal when a user stops the program (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT, and an abort), and the removal of those that a program
// killed outright (SIGKILL, a power cut) left in a folder.
#pragma once

#include <string>

namespace decayfit {

// A free-looking name for a temporary file in `folder` (a path ending in '/',
// or empty for the working folder): ".decayfit-PID-START-RANDOM.TAG", short
// enough beside any name that the file system takes, and telling which
// process made it, so that a later run knows when it is left over.
std::string temporaryPathIn(const std::string& folder, const char* tag);

// Whether a file name is of the pattern that temporaryPathIn() makes.
bool isTemporaryName(const std::string& name);

// Removes from `folder` the temporary files that a process of this user made
// and left behind: of our pattern, owned by this user, and made by a process
// that no longer runs. The user's own files are never touched, nor those of
// a copy still running, nor an old file moved aside that has no other name
// (it may be the only copy of the user's file). Once per folder and process.
void removeLeftTemporaries(const std::string& folder);

// A path removed should the program be stopped by a signal while it is
// registered. Registering installs the handlers (where the signal is not
// ignored); they remove every registered path and then let the signal end
// the program as it would have.
class RemovedOnSignal {
public:
    RemovedOnSignal() = default;
    explicit RemovedOnSignal(const std::string& path);
    RemovedOnSignal(RemovedOnSignal&& other) noexcept;
    RemovedOnSignal& operator=(RemovedOnSignal&& other) noexcept;
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
    ~RemovedOnSignal();

    // No longer removed on a signal; the file itself stays as it is.
    void forget() noexcept;
    bool registered() const noexcept { return node_ != nullptr; }

    struct Node;

private:
    Node* node_ = nullptr;
};

// Removes every registered path now, for an end that skips the destructors
// (a library's fatal error, then _Exit).
void removeRegisteredTemporaries() noexcept;

// Runs `work` with the signal handlers held off: a signal that comes
// meanwhile removes what is registered once `work` is done. For the steps
// that turn a registered temporary into a file the user keeps (a rename),
// so that no signal finds it half done.
template <typename Work>
void withoutSignalRemoval(Work&& work);

namespace detail {
void holdRemoval() noexcept;
void releaseRemoval() noexcept;
}  // namespace detail

template <typename Work>
void withoutSignalRemoval(Work&& work)
{
    detail::holdRemoval();
    try {
        work();
    } catch (...) {
        detail::releaseRemoval();
        throw;
    }
    detail::releaseRemoval();
}

}  // namespace decayfit
