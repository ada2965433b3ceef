// The input channel of the run time: reads the free-format numeric items of
// a sample file, and reports a failure as a run-time error naming the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/byte_streams.h"

namespace decayfit {

// A single's item converted a second time, in double precision, with
// whether its text is a whole number ("2.0" and "1e3" are, "2.5" is not).
struct ExactItem {
    double value = 0.0;
    bool whole = false;
};

class InputChannel {
public:
    // Bytes read from the source at a time.
    static constexpr std::size_t chunkSize = std::size_t{64} * 1024;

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
    // One request for one single.
    float readSingle();
    // From now on each single read is appended to `items` as an ExactItem
    // too; null stops that. The singles stay as they are.
    void collectExactItems(std::vector<ExactItem>* items) noexcept;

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

}  // namespace decayfit
