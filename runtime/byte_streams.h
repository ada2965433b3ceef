// What lies below the file channels: a source that bytes are read from and a
// sink that takes bytes, each as thin as a system call. The channels do the
// items, lines and messages; production code opens files (file_streams.h)
// or reads text held in memory (TextSource), tests put in their own.
#pragma once

#include <cerrno>
#include <cstddef>
#include <string>
#include <utility>

namespace decayfit {

// How a read or a write went: `count` bytes moved, or the errno value that
// stopped it (0 when none).
struct TransferResult {
    std::size_t count = 0;
    int error = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `size` bytes into `buffer`; a count of 0 without an error is the end.
    virtual TransferResult read(char* buffer, std::size_t size) = 0;
    // Whether a read past what has come may wait for a writer, as from a pipe
    // or a terminal; a file's reads end at once.
    virtual bool mayWait() const { return false; }
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Hands `size` bytes over; the count may be less than asked, as with write(2).
    virtual TransferResult write(const char* data, std::size_t size) = 0;
    // Takes the last `bytes` handed over back off the sink's end (what a
    // failed write left of a line); the errno value of a failure, or 0. A
    // sink that cannot keeps them.
    virtual int takeBack(std::size_t /*bytes*/) { return EOPNOTSUPP; }
    // Lets the bytes go and ends the sink; the errno value of a failure, or 0.
    virtual int close() = 0;
};

// Text held in memory, read as a file's bytes are: the samples of a window's
// table, or a table's cell.
class TextSource : public ByteSource {
public:
    explicit TextSource(std::string text) : text_(std::move(text)) {}
    TransferResult read(char* buffer, std::size_t size) override
    {
        const std::size_t count = text_.copy(buffer, size, at_);
        at_ += count;
        return {count, 0};
    }

private:
    std::string text_;
    std::size_t at_ = 0;
};

}  // namespace decayfit
