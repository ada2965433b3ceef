#include "runtime/file_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "runtime/file_identity.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

// Anything but a regular file (a pipe, a terminal, a socket) may keep a read
// waiting; so may a descriptor that cannot be looked at.
bool mayWaitOn(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode);
}

class DescriptorSource : public ByteSource {
public:
    // With `owned` false the descriptor outlives the object, as standard input must. Whether a
    // read may wait is found once, here.
    DescriptorSource(int fd, bool owned) : fd_(fd), owned_(owned), mayWait_(mayWaitOn(fd)) {}
    DescriptorSource(const DescriptorSource&) = delete;
    DescriptorSource& operator=(const DescriptorSource&) = delete;
    ~DescriptorSource() override
    {
        if (owned_)
            ::close(fd_);
    }

    TransferResult read(char* buffer, std::size_t size) override
    {
        // EINTR means that a signal came before any byte was read, so the call is repeated. End of
        // input gives zero bytes with error 0; only the error tells it from a failure.
        for (;;) {
            const ssize_t got = ::read(fd_, buffer, size);
            if (got >= 0)
                return {static_cast<std::size_t>(got), 0};
            if (errno != EINTR)
                return {0, errno};
        }
    }

    bool mayWait() const override { return mayWait_; }

private:
    int fd_;
    bool owned_;
    bool mayWait_;
};

class DescriptorSink : public ByteSink {
public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    DescriptorSink(const DescriptorSink&) = delete;
    DescriptorSink& operator=(const DescriptorSink&) = delete;
    ~DescriptorSink() override { closeDescriptor(); }

    TransferResult write(const char* data, std::size_t size) override
    {
        // The system may take fewer bytes than offered. The count is passed on as it is, and the
        // caller must offer the rest again.
        for (;;) {
            const ssize_t taken = ::write(fd_, data, size);
            if (taken >= 0)
                return {static_cast<std::size_t>(taken), 0};
            if (errno != EINTR)
                return {0, errno};
        }
    }

    int takeBack(std::size_t bytes) override
    {
        // The file's end is where the writes went (O_APPEND).
        struct stat status {};
        if (::fstat(fd_, &status) != 0)
            return errno;
        const auto size = static_cast<std::size_t>(status.st_size);
        if (bytes > size)
            return EINVAL;
        return ::ftruncate(fd_, static_cast<off_t>(size - bytes)) == 0 ? 0 : errno;
    }

    int close() override { return closeDescriptor(); }

private:
    // Serves both `close()` and the destructor. The descriptor becomes -1 before the result is
    // known, so a second call returns 0 and cannot close a number that the process has since
    // reused.
    int closeDescriptor()
    {
        if (fd_ < 0)
            return 0;
        // Closing ends the lock as well. An EINTR from close(2) still closes
        // the descriptor on Linux, so it is not retried.
        const int result = ::close(std::exchange(fd_, -1));
        return result == 0 || errno == EINTR ? 0 : errno;
    }

    int fd_;
};

[[noreturn]] void notRegular(const std::string& fileName, FileUse use, mode_t mode)
{
    throw RunTimeError(
        ErrorCode::PathFileAccess,
        ErrorDetails().inFile(fileName).because(
            std::string(use == FileUse::read ? "открыть нельзя: " : "создать или открыть нельзя: ")
            + kindOf(mode)));
}

// Opens without blocking: a FIFO would wait for its other end, a terminal
// or a device would never end; such files are refused after the open, but
// a pipe where `pipes` allows one.
int openRegular(const std::string& fileName, FileUse use, int flags, bool pipes = false)
{
    const int fd = ::open(fileName.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        openFailed(fileName, use, errno);
    struct stat status {};
    const bool known = ::fstat(fd, &status) == 0;
    if (!known || !(S_ISREG(status.st_mode) || (pipes && S_ISFIFO(status.st_mode)))) {
        ::close(fd);
        notRegular(fileName, use, known ? status.st_mode : 0);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

[[noreturn]] void reportRefused(const std::string& fileName, ErrorCode code, std::string reason)
{
    throw RunTimeError(code,
                       ErrorDetails()
                           .inFile(fileName)
                           .inFolder(absoluteFolderOf(fileName))
                           .because(std::move(reason)));
}

// The report must not be a sample file under another name: emptying it
// would destroy the samples.
void refuseInputs(const std::string& fileName, std::span<const std::string> inputs)
{
    const auto report = fileIdentity(fileName);
    if (!report)
        return;
    for (const std::string& input : inputs)
        if (fileIdentity(input) == report)
            reportRefused(fileName, ErrorCode::PathFileAccess,
                          "— это тот же файл, что и файл отсчётов " + inQuotes(input)
                              + ", отчёт стёр бы его");
}

}  // namespace

std::unique_ptr<ByteSource> openInputFile(const std::string& fileName)
{
    return std::make_unique<DescriptorSource>(openRegular(fileName, FileUse::read, O_RDONLY), true);
}

std::unique_ptr<ByteSource> openNamedInput(const std::string& fileName)
{
    // A FIFO opened to read without waiting for a writer; reads then wait
    // for what a writer sends, and end when none holds it open.
    return std::make_unique<DescriptorSource>(openRegular(fileName, FileUse::read, O_RDONLY, true),
                                              true);
}

std::unique_ptr<ByteSource> openStandardInput()
{
    return std::make_unique<DescriptorSource>(STDIN_FILENO, false);
}

void lockAgainstOtherCopies(int fd, const std::string& fileName)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        reportRefused(fileName, ErrorCode::PermissionDenied,
                      "файл отчёта занят другой запущенной копией программы");
}

bool isNamedBy(int fd, const std::string& path)
{
    const auto held = descriptorIdentity(fd);
    return held && held == fileIdentity(path);
}

std::unique_ptr<ByteSink> openReportFile(const std::string& fileName,
                                         std::span<const std::string> inputs)
{
    constexpr int triesToHold = 100;
    refuseInputs(fileName, inputs);
    if (isWriteProtected(fileName))
        reportRefused(fileName, ErrorCode::PermissionDenied, "файл защищён от записи");
    for (int attempt = 0;; ++attempt) {
        // O_APPEND: should another program empty or cut the file, the next
        // line still goes to its end, not behind a gap of NUL bytes.
        const int fd = openRegular(fileName, FileUse::write, O_WRONLY | O_CREAT | O_APPEND);
        auto sink = std::make_unique<DescriptorSink>(fd);
        lockAgainstOtherCopies(fd, fileName);
        // A command line that held the file has just put its own in place:
        // the file locked is no longer the report, the new one is.
        if (!isNamedBy(fd, fileName) && attempt < triesToHold)
            continue;
        if (::ftruncate(fd, 0) != 0)
            throw RunTimeError(
                ErrorCode::PathFileAccess,
                ErrorDetails().inFile(fileName).because("очистить нельзя: " + systemCause(errno)));
        return sink;
    }
}

}  // namespace decayfit
