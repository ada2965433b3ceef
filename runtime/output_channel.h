// The output channel of the run time: writes Windows-1251 lines with CR LF
// to the report file, whole lines at a time, and reports a failure as a
// run-time error naming the file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "runtime/byte_streams.h"

namespace decayfit {

class OutputChannel {
public:
    // Lines go to the file in pieces of whole lines of at most this many
    // bytes (a longer line goes alone), so that the buffer stays this small
    // however long the run: a run's table of 32767 rows is 1.9 MB. Pieces of
    // 64 KiB took the calc benchmark longer (bench/README.md).
    static constexpr std::size_t pieceSize = std::size_t{256} << 10;

    // Opens the report file: created when missing, held against other
    // copies of the program, then emptied (see file_streams.h).
    explicit OutputChannel(const std::string& fileName);
    // Writes to `sink`; `name` is the file name that messages give.
    OutputChannel(std::unique_ptr<ByteSink> sink, std::string name);

    OutputChannel(OutputChannel&&) noexcept;
    OutputChannel& operator=(OutputChannel&&) noexcept;
    ~OutputChannel();  // flushes and closes; never throws

    // The text (UTF-8) in Windows-1251, then CR LF. Buffered, and handed
    // over in pieces of whole lines; what a piece could not write is left to
    // flush(), which reports it.
    void writeLine(std::string_view text = {});
    // Hands every line written so far to the operating system, whole lines
    // at a time. A write that fails in a line takes that line's part back
    // off the file, which so ends at a line's end; what was not written is
    // kept and handed over first by the next flush, so the file never gets
    // a byte out of order.
    void flush();
    void close();
    bool isOpen() const noexcept { return sink_ != nullptr; }

    const std::string& fileName() const noexcept { return name_; }

private:
    void flushNoThrow() noexcept;
    void handOverPiece();
    void handOver();

    std::string name_;
    std::unique_ptr<ByteSink> sink_;
    std::string pending_;       // whole lines, but for what a failed write left of one
    std::size_t sent_ = 0;      // bytes of pending_ already handed over
    bool pieceFailed_ = false;  // a piece's write failed since the last flush()
};

}  // namespace decayfit
