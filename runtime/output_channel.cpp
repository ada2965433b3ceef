#include "runtime/output_channel.h"

#include <utility>

#include "runtime/cp1251.h"
#include "runtime/file_streams.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

// The buffer lives as long as its channel (the window's report: the whole
// program), so flush() lets go of more than this; the pieces of a run keep
// theirs.
constexpr std::size_t keptCapacity = std::size_t{64} << 10;

}  // namespace

OutputChannel::OutputChannel(const std::string& fileName)
    : OutputChannel(openReportFile(fileName), fileName)
{}

OutputChannel::OutputChannel(std::unique_ptr<ByteSink> sink, std::string name)
    : name_(std::move(name)), sink_(std::move(sink))
{}

OutputChannel::OutputChannel(OutputChannel&& other) noexcept
    : name_(std::move(other.name_)), sink_(std::move(other.sink_)),
      pending_(std::exchange(other.pending_, {})), sent_(std::exchange(other.sent_, 0)),
      pieceFailed_(std::exchange(other.pieceFailed_, false))
{}

OutputChannel& OutputChannel::operator=(OutputChannel&& other) noexcept
{
    if (this != &other) {
        // The replaced channel ends as if closed: its lines stay in its file.
        flushNoThrow();
        if (sink_)
            sink_->close();
        name_ = std::move(other.name_);
        sink_ = std::move(other.sink_);
        pending_ = std::exchange(other.pending_, {});
        sent_ = std::exchange(other.sent_, 0);
        pieceFailed_ = std::exchange(other.pieceFailed_, false);
    }
    return *this;
}

OutputChannel::~OutputChannel()
{
    flushNoThrow();
    if (sink_)
        sink_->close();
}

void OutputChannel::writeLine(std::string_view text)
{
    if (!sink_)
        throw RunTimeError(ErrorCode::PathFileAccess,
                           ErrorDetails().inFile(name_).because("закрыт: запись невозможна"));
    // A line takes no more bytes in Windows-1251 than in UTF-8.
    if (pending_.size() - sent_ + text.size() + 2 > pieceSize)
        handOverPiece();
    if (pending_.capacity() < pieceSize)
        pending_.reserve(pieceSize);
    appendCp1251(pending_, text);
    pending_ += "\r\n";
}

void OutputChannel::handOverPiece()
{
    // After a failed write, the lines wait in the buffer for the next
    // flush(), which says what failed; the run goes on writing all of them.
    if (pieceFailed_)
        return;
    try {
        handOver();
    } catch (const RunTimeError&) {
        pieceFailed_ = true;
    }
}

void OutputChannel::flush()
{
    handOver();
    if (pending_.capacity() > keptCapacity)
        std::string().swap(pending_);
}

void OutputChannel::handOver()
{
    if (!sink_)
        return;
    while (sent_ < pending_.size()) {
        const TransferResult result =
            sink_->write(pending_.data() + sent_, pending_.size() - sent_);
        if (result.error != 0 || result.count == 0) {
            // The file holds whole lines only: what the write took of the
            // line it stopped in comes off again. What was not taken stays,
            // to be handed over first next time.
            const std::size_t lineEnd =
                sent_ >= 2 ? pending_.rfind("\r\n", sent_ - 2) : std::string::npos;
            const std::size_t wholeLines = lineEnd == std::string::npos ? 0 : lineEnd + 2;
            if (sent_ > wholeLines && sink_->takeBack(sent_ - wholeLines) == 0)
                sent_ = wholeLines;
            pending_.erase(0, sent_);
            sent_ = 0;
            throw RunTimeError(ErrorCode::DiskFull,
                               ErrorDetails().inFile(name_).because(
                                   systemCause(result.error != 0 ? result.error : EIO)));
        }
        sent_ += result.count;
    }
    pending_.clear();
    sent_ = 0;
    pieceFailed_ = false;
}

void OutputChannel::flushNoThrow() noexcept
{
    try {
        flush();
    } catch (...) {
        // Nothing more can be done for these lines at this point.
    }
}

void OutputChannel::close()
{
    if (!sink_)
        return;
    flush();  // a failure leaves the channel open, so that a later close retries
    const int error = sink_->close();
    sink_.reset();
    if (error != 0)
        throw RunTimeError(ErrorCode::DiskFull,
                           ErrorDetails().inFile(name_).because(systemCause(error)));
}

}  // namespace decayfit
