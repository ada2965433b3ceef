// File channels of the run time: an input channel that reads the free-format
// numeric items of a sample file, and an output channel that writes
// Windows-1251 lines with CR LF. Both report failures as run-time errors
// naming the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/byte_streams.h"

namespace decayfit {

class InputChannel {
public:
    // Opens a regular file for input (see file_streams.h for its errors).
    explicit InputChannel(const std::string& fileName);
    // Reads from `source`; `name` is the file name that messages give.
    InputChannel(std::unique_ptr<ByteSource> source, std::string name);

    InputChannel(InputChannel&&) noexcept;
    InputChannel& operator=(InputChannel&&) noexcept;
    ~InputChannel();

    // One request for one 16-bit integer. `expected` is what a message says
    // the item should be when it is a number but no whole one in the range.
    std::int16_t readInteger16(std::string_view expected = "целое число от -32768 до 32767");
    // One request for two singles.
    void readSingles(float& first, float& second);

    // Whether anything but separators follows the items read so far; reads
    // on to tell.
    bool hasMoreItems();

    const std::string& fileName() const noexcept;
    // Ordinal number of the last item read (1 for the first).
    long long itemsRead() const noexcept;
    // The last single read, as a message quotes its item, when it is 0 only
    // because its item, a number other than 0, lies below the smallest
    // single (1.401298E-45) in magnitude; empty otherwise.
    const std::string& underflowedSingle() const noexcept;
    void close();

private:
    class Reader;
    std::unique_ptr<Reader> reader_;
};

class OutputChannel {
public:
    // Opens the report file: created when missing, held against other
    // copies of the program, then emptied (see file_streams.h).
    explicit OutputChannel(const std::string& fileName);
    // Writes to `sink`; `name` is the file name that messages give.
    OutputChannel(std::unique_ptr<ByteSink> sink, std::string name);

    OutputChannel(OutputChannel&&) noexcept;
    OutputChannel& operator=(OutputChannel&&) noexcept;
    ~OutputChannel();  // flushes and closes; never throws

    // The text (UTF-8) in Windows-1251, then CR LF. Buffered until flush().
    void writeLine(std::string_view text = {});
    // Hands every line written so far to the operating system, whole lines
    // at a time. What a failed write leaves is kept and handed over first
    // by the next flush, so the file never gets a byte out of order.
    void flush();
    void close();
    bool isOpen() const noexcept { return sink_ != nullptr; }

    const std::string& fileName() const noexcept { return name_; }

private:
    void flushNoThrow() noexcept;

    std::string name_;
    std::unique_ptr<ByteSink> sink_;
    std::string pending_;   // whole lines, but for what a failed write left of one
    std::size_t sent_ = 0;  // bytes of pending_ already handed over
};

}  // namespace decayfit
