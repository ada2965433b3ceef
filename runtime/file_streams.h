// Files as byte sources and sinks. Only regular files are used, and opening
// never blocks (a FIFO, a device or a socket is refused at once); each
// failure is a run-time error naming the file, the folder and the cause the
// system gave.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/byte_streams.h"

namespace decayfit {

// A sample file, read from its start.
std::unique_ptr<ByteSource> openInputFile(const std::string& fileName);

// The report file: created when missing, held by this copy of the program
// alone (an exclusive lock, taken before the file is emptied), then emptied;
// every write goes to the file's end, wherever another program left it.
std::unique_ptr<ByteSink> openReportFile(const std::string& fileName);

// Standard input, whatever it is (a pipe, a terminal, a file); it stays
// open when the source goes. Each read takes what has come, up to the size asked.
std::unique_ptr<ByteSource> openStandardInput();

// A file that replaces the file of its name whole or not at all: written
// under a temporary name in the same folder (one descriptor, closed by
// finish()), then put in place by putInPlace(). Until then the file of that
// name stays as it was; a replacement never put in place leaves nothing behind.
// A name that is a symbolic link replaces the file the link points to.
class ReplacementFile {
public:
    // Creates the temporary file; a folder, a FIFO or a device of that name is refused.
    explicit ReplacementFile(std::string fileName);
    ReplacementFile(ReplacementFile&& other) noexcept;
    ReplacementFile& operator=(ReplacementFile&&) = delete;
    ~ReplacementFile();

    // Holds the file of that name as the window holds its report, so that a
    // running window's report is refused; the hold ends with this object.
    void holdAgainstOtherCopies();
    // Every byte, or a run-time error naming the file and the system's cause.
    void write(std::string_view bytes);
    // Lets the bytes reach the disk and closes the temporary file.
    void finish();

    const std::string& fileName() const noexcept { return name_; }

private:
    friend void putInPlace(std::span<ReplacementFile> files);
    void discard() noexcept;

    std::string name_;       // as messages show it
    std::string target_;     // the file replaced
    std::string temporary_;  // empty once put in place
    int fd_ = -1;
    int holdFd_ = -1;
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

// The cause of a failed system call (an errno value) in words.
std::string systemCause(int error);

}  // namespace decayfit
