// File channels of the run time: an input channel that reads free-format
// numeric items, and an output channel that writes Windows-1251 lines with
// CR LF. Both report failures as run-time errors naming the file.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/number_item.h"

namespace decayfit {

class InputChannel {
public:
    // Opens a file for input: file-not-found error when it is missing,
    // access error when it is a folder or cannot be read.
    explicit InputChannel(const std::string& fileName);
    // A channel over bytes in memory, under a name used in messages.
    static InputChannel fromBytes(std::string name, std::string bytes);

    InputChannel(InputChannel&&) noexcept;
    InputChannel& operator=(InputChannel&&) noexcept;
    ~InputChannel();

    // One request for one 16-bit integer.
    std::int16_t readInteger16();
    // One request for two singles.
    void readSingles(float& first, float& second);

    const std::string& fileName() const noexcept { return name_; }
    // Ordinal number of the last item read (1 for the first).
    long long itemsRead() const noexcept { return items_; }
    void close();

private:
    InputChannel() = default;

    // One item as read: `text` is the whole item, or its first bytes when it
    // is longer than the head; a long item is also fed, whole, into `number`.
    struct Item {
        static constexpr std::size_t headCapacity =
            192;  // 40 characters of up to 4 bytes, and more
        std::string_view text;
        std::size_t length = 0;
        std::array<char, headCapacity> head;  // what `text` shows
        std::optional<NumberItem> number;

        bool whole() const noexcept { return length <= headCapacity; }
        NumberItem parsed() const;
    };

    int peek()
    {
        return pos_ < buffer_.size() ? static_cast<unsigned char>(buffer_[pos_]) : refill();
    }
    int refill();
    void skipSeparatorsBefore();
    void skipSeparatorAfter();
    void readItem(Item& item);
    float readSingle();
    bool readPlainSingle(float& value);
    [[noreturn]] void badItem(const Item& item, const char* expected) const;

    struct FileCloser {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };

    std::string name_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool eof_ = false;
    bool started_ = false;
    long long items_ = 0;
};

class OutputChannel {
public:
    // Creates the file empty, or empties it: access error when it cannot be
    // created or opened for writing.
    explicit OutputChannel(const std::string& fileName);
    // A channel that keeps what it writes in memory (see contents()).
    static OutputChannel inMemory(std::string name);

    OutputChannel(OutputChannel&&) noexcept;
    OutputChannel& operator=(OutputChannel&&) noexcept;
    ~OutputChannel();  // flushes and closes; never throws

    // The text (UTF-8) in Windows-1251, then CR LF. Buffered until flush().
    void writeLine(std::string_view text = {});
    // Hands every line written so far to the operating system.
    void flush();
    void close();
    bool isOpen() const noexcept { return open_; }

    const std::string& fileName() const noexcept { return name_; }
    // Bytes handed over so far, for a channel made by inMemory().
    const std::string& contents() const noexcept { return memory_; }

private:
    OutputChannel() = default;
    void flushNoThrow() noexcept;

    struct FileCloser {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };

    std::string name_;
    std::unique_ptr<std::FILE, FileCloser> file_;
    std::string pending_;
    std::string memory_;
    bool open_ = false;
};

}  // namespace decayfit
