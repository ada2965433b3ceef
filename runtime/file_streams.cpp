#include "runtime/file_streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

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
        for (;;) {
            const ssize_t taken = ::write(fd_, data, size);
            if (taken >= 0)
                return {static_cast<std::size_t>(taken), 0};
            if (errno != EINTR)
                return {0, errno};
        }
    }

    int close() override { return closeDescriptor(); }

private:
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

std::string absoluteFolderOf(const std::string& fileName)
{
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(fileName, ec);
    if (ec)
        return std::filesystem::path(fileName).parent_path().string();
    return absolute.lexically_normal().parent_path().string();
}

// What a file is when it is not a regular one.
const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "это папка";
    if (S_ISFIFO(mode))
        return "это не обычный файл, а канал (FIFO)";
    if (S_ISCHR(mode))
        return "это не обычный файл, а символьное устройство";
    if (S_ISBLK(mode))
        return "это не обычный файл, а блочное устройство";
    if (S_ISSOCK(mode))
        return "это не обычный файл, а сокет";
    return "это не обычный файл";
}

enum class Use { Read, Write };

[[noreturn]] void openFailed(const std::string& fileName, Use use, int error)
{
    const char* verb = use == Use::Read ? "открыть нельзя: " : "создать или открыть нельзя: ";
    ErrorDetails details = ErrorDetails().inFile(fileName).inFolder(absoluteFolderOf(fileName));
    switch (error) {
    case ENOENT: {
        std::error_code ec;
        const auto folder = std::filesystem::path(details.folder);
        if (use == Use::Read && std::filesystem::is_directory(folder, ec))
            throw RunTimeError(ErrorCode::FileNotFound, std::move(details));
        details.reason = "папки " + inQuotes(details.folder) + " нет";
        throw RunTimeError(ErrorCode::PathNotFound, std::move(details));
    }
    case ENOTDIR:
        details.reason = "часть пути " + inQuotes(details.folder) + " — не папка";
        throw RunTimeError(ErrorCode::PathNotFound, std::move(details));
    case EACCES:
    case EPERM:
        details.reason = use == Use::Read ? "нет прав на чтение" : "нет прав на запись";
        throw RunTimeError(ErrorCode::PermissionDenied, std::move(details));
    case EISDIR:
        details.reason = std::string(verb) + "на его месте папка";
        break;
    case ENXIO: {
        // A socket, or a FIFO that nobody reads: say which.
        struct stat status {};
        details.reason = std::string(verb)
            + (::stat(fileName.c_str(), &status) == 0 ? kindOf(status.st_mode)
                                                      : "нет такого устройства");
        break;
    }
    default:
        details.reason = verb + systemCause(error);
        break;
    }
    throw RunTimeError(ErrorCode::PathFileAccess, std::move(details));
}

// Opens without blocking: a FIFO would wait for its other end, a terminal
// or a device would never end; such files are refused after the open.
int openRegular(const std::string& fileName, Use use, int flags)
{
    const int fd = ::open(fileName.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        openFailed(fileName, use, errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const char* kind = kindOf(status.st_mode);
        ::close(fd);
        throw RunTimeError(
            ErrorCode::PathFileAccess,
            ErrorDetails().inFile(fileName).because(
                std::string(use == Use::Read ? "открыть нельзя: " : "создать или открыть нельзя: ")
                + kind));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::unique_ptr<ByteSource> openInputFile(const std::string& fileName)
{
    return std::make_unique<DescriptorSource>(openRegular(fileName, Use::Read, O_RDONLY), true);
}

std::unique_ptr<ByteSource> openStandardInput()
{
    return std::make_unique<DescriptorSource>(STDIN_FILENO, false);
}

std::unique_ptr<ByteSink> openReportFile(const std::string& fileName)
{
    // O_APPEND: should another program empty or cut the file, the next line
    // still goes to its end, not behind a gap of NUL bytes.
    const int fd = openRegular(fileName, Use::Write, O_WRONLY | O_CREAT | O_APPEND);
    auto sink = std::make_unique<DescriptorSink>(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        throw RunTimeError(ErrorCode::PermissionDenied,
                           ErrorDetails()
                               .inFile(fileName)
                               .inFolder(absoluteFolderOf(fileName))
                               .because("файл отчёта занят другой запущенной копией программы"));
    // Any other failure to lock (a file system without locks) leaves the
    // file usable as before.
    if (::ftruncate(fd, 0) != 0)
        throw RunTimeError(
            ErrorCode::PathFileAccess,
            ErrorDetails().inFile(fileName).because("очистить нельзя: " + systemCause(errno)));
    return sink;
}

std::string systemCause(int error)
{
    switch (error) {
    case ENOSPC:
        return "на диске нет места";
    case EDQUOT:
        return "превышена дисковая квота";
    case EFBIG:
        return "файл превысил наибольший допустимый размер";
    case EIO:
        return "ошибка ввода-вывода";
    case EACCES:
    case EPERM:
        return "нет доступа";
    case EROFS:
        return "файловая система доступна только для чтения";
    case ENOENT:
        return "нет такого файла или папки";
    case ENOTDIR:
        return "часть пути — не папка";
    case EISDIR:
        return "это папка";
    case ELOOP:
        return "петля символических ссылок";
    case ENAMETOOLONG:
        return "слишком длинное имя";
    case EMFILE:
    case ENFILE:
        return "открыто слишком много файлов";
    case ENOMEM:
        return "недостаточно памяти";
    case ENXIO:
    case ENODEV:
        return "нет такого устройства";
    default: {
        const char* name = ::strerrorname_np(error);
        return "системная ошибка " + std::to_string(error)
            + (name ? std::string(" (") + name + ")" : std::string());
    }
    }
}

}  // namespace decayfit
