// Files that replace the files of their names whole or not at all, as the
// command line writes its report and graphs: written without a name beside
// their targets, then put in place together.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "runtime/temporary_files.h"

namespace decayfit {

// A file that replaces the file of its name whole or not at all. Its bytes go
// to a file without a name in the target's folder (O_TMPFILE; a temporary of
// a short name of the program's own pattern where the file system has no
// such files), which finish() names with such a temporary name, and
// putInPlace() renames over the target. Until then the file of that name
// stays as it was; a replacement never put in place leaves nothing behind,
// nor does a signal that stops the program. A name that is a symbolic link
// replaces the file the link points to (or would point to).
class ReplacementFile {
public:
    // Starts the file; a folder, a FIFO, a device or a write-protected file
    // of that name is refused. Left temporaries of the folder go first
    // (see removeLeftTemporaries()).
    explicit ReplacementFile(std::string fileName);
    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ~ReplacementFile();

    // Holds the file of that name as the window holds its report, so that a
    // running window's report is refused and no window (nor another command
    // line) takes it until this one is done; a missing file is made, empty,
    // to be held, and removed again should this one not be put in place.
    // The hold ends with this object.
    void holdAgainstOtherCopies();
    // Every byte, or a run-time error naming the file and the system's cause.
    void write(std::string_view bytes);
    // Lets the bytes reach the disk, names the file and closes it.
    void finish();

    const std::string& fileName() const noexcept { return name_; }

private:
    friend void putInPlace(std::span<ReplacementFile> files);
    void openNameless();
    void openNamed();
    int giveName() noexcept;
    void discard() noexcept;
    void releaseHold() noexcept;

    std::string name_;       // as messages show it
    std::string target_;     // the file replaced
    std::string folder_;     // the target's folder, ending in '/', or empty
    std::string temporary_;  // the temporary's name once it has one; empty once in place
    RemovedOnSignal temporaryRemoval_;
    int fd_ = -1;
    bool nameless_ = false;
    int holdFd_ = -1;
    RemovedOnSignal madeForHoldRemoval_;  // the empty file made to be held
    bool keepMode_ = false;
    unsigned mode_ = 0;
};

// Puts finished replacements in place together: if one of them cannot be put
// in place, every file of their names is left as it was before (the old ones
// are kept as hard links until all new ones are in place) and the error names
// that file and the system's cause.
void putInPlace(std::span<ReplacementFile> files);

// The same for files already written elsewhere in the same file system:
// each `from` is renamed to its `to`, all of them or none.
struct FileMove {
    std::string from;
    std::string to;
    std::string shownName;  // `to` as messages show it
};
void moveIntoPlace(std::span<const FileMove> moves);

}  // namespace decayfit
