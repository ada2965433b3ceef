// Test doubles below the channels: a source of bytes held in memory (read as
// a file, or as a pipe left open), and a sink that keeps what it takes and can
// be told to fail, so that channels and whole calculation runs are tested
// without files.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "runtime/byte_streams.h"
#include "runtime/input_channel.h"
#include "runtime/output_channel.h"

namespace decayfit::testing {

class MemorySource : public ByteSource {
public:
    // `piece` limits each read, as a pipe hands over what it has.
    explicit MemorySource(std::string bytes, std::size_t piece = std::string::npos)
        : bytes_(std::move(bytes)), piece_(piece)
    {}

    TransferResult read(char* buffer, std::size_t size) override
    {
        const std::size_t count = std::min({size, piece_, bytes_.size() - at_});
        std::memcpy(buffer, bytes_.data() + at_, count);
        at_ += count;
        return {count, 0};
    }

private:
    std::string bytes_;
    std::size_t piece_;
    std::size_t at_ = 0;
};

// A pipe whose writer keeps it open after `bytes`: a read past them would wait
// for the writer. Here such a read is counted in `waits` (which outlives the
// source) and then ends the input, as the writer's close would.
class OpenPipeSource : public ByteSource {
public:
    OpenPipeSource(std::string bytes, std::size_t piece, int& waits)
        : bytes_(std::move(bytes)), piece_(piece), waits_(waits)
    {}

    TransferResult read(char* buffer, std::size_t size) override
    {
        if (at_ == bytes_.size()) {
            ++waits_;
            return {0, 0};
        }
        const std::size_t count = std::min({size, piece_, bytes_.size() - at_});
        std::memcpy(buffer, bytes_.data() + at_, count);
        at_ += count;
        return {count, 0};
    }

    bool mayWait() const override { return true; }

private:
    std::string bytes_;
    std::size_t piece_;
    int& waits_;
    std::size_t at_ = 0;
};

// What a MemorySink took, and what it is told to do: it outlives the sink,
// which the channel owns.
struct SinkRecord {
    struct Failure {
        std::size_t taken;  // bytes taken by the failing write before it fails
        int error;          // its errno value
    };
    std::string bytes;             // every byte taken, in order
    std::deque<Failure> failures;  // the next writes fail like this, one each
    bool canTakeBack = true;       // whether takeBack() works, as on a file
    bool closed = false;
};

class MemorySink : public ByteSink {
public:
    explicit MemorySink(SinkRecord& record) : record_(record) {}

    TransferResult write(const char* data, std::size_t size) override
    {
        if (!record_.failures.empty()) {
            const SinkRecord::Failure failure = record_.failures.front();
            record_.failures.pop_front();
            const std::size_t taken = std::min(failure.taken, size);
            record_.bytes.append(data, taken);
            // A write that took some bytes reports them; the next one fails.
            if (taken > 0) {
                record_.failures.push_front({0, failure.error});
                return {taken, 0};
            }
            return {0, failure.error};
        }
        record_.bytes.append(data, size);
        return {size, 0};
    }

    int takeBack(std::size_t bytes) override
    {
        if (!record_.canTakeBack)
            return EOPNOTSUPP;
        if (bytes > record_.bytes.size())
            return EINVAL;
        record_.bytes.resize(record_.bytes.size() - bytes);
        return 0;
    }

    int close() override
    {
        record_.closed = true;
        return 0;
    }

private:
    SinkRecord& record_;
};

inline InputChannel inputFromBytes(std::string name, std::string bytes,
                                   std::size_t piece = std::string::npos)
{
    return InputChannel(std::make_unique<MemorySource>(std::move(bytes), piece), std::move(name));
}

inline OutputChannel outputToMemory(std::string name, SinkRecord& record)
{
    return OutputChannel(std::make_unique<MemorySink>(record), std::move(name));
}

}  // namespace decayfit::testing
