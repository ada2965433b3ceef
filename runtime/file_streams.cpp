/*
 * Opens, writes and replaces files through POSIX descriptors, and turns errno values into run-time
 * errors. Input and report files go through one non-blocking open that accepts regular files only,
 * and come back as byte streams that return their errors instead of throwing. A replacement is
 * written to a temporary beside its target, synced and closed, and then renamed over it. Several
 * replacements move as a group, with the old files kept until the last rename has succeeded.
 */
#include "runtime/file_streams.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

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

std::string absoluteFolderOf(const std::string& fileName)
{
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(fileName, ec);
    if (ec)
        return std::filesystem::path(fileName).parent_path().string();
    // Normalising works on the text alone: with /work as the current folder, `a/../in.txt` gives
    // /work.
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

// Every path ends in a throw. The errno value arrives as an argument because the file system calls
// below may overwrite errno itself.
[[noreturn]] void openFailed(const std::string& fileName, Use use, int error)
{
    const char* verb = use == Use::Read ? "открыть нельзя: " : "создать или открыть нельзя: ";
    ErrorDetails details = ErrorDetails().inFile(fileName).inFolder(absoluteFolderOf(fileName));
    switch (error) {
    // When reading, an existing folder means that the file itself is missing; otherwise the folder
    // is reported. When writing, O_CREAT would have made a missing file, so the folder is reported
    // without a look.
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
    // O_NONBLOCK serves the open alone and is taken off before returning. O_CLOEXEC keeps the
    // descriptor out of programs started later, and O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    const int fd = ::open(fileName.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        openFailed(fileName, use, errno);
    struct stat status {};
    // The check is made on the open descriptor, so it concerns the very file opened, even if the
    // name has changed hands meanwhile. If fstat fails, the zeroed mode matches no kind and the
    // general wording is used.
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

namespace {

// Takes the lock that a running copy holds on its report; throws when another
// copy holds it. Any other failure to lock (a file system without locks)
// leaves the file usable as before.
void lockAgainstOtherCopies(int fd, const std::string& fileName)
{
    // LOCK_NB returns at once instead of waiting for the holder. The lock belongs to the open
    // file, not to the process, so a second open of the same file conflicts even within one
    // process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        throw RunTimeError(ErrorCode::PermissionDenied,
                           ErrorDetails()
                               .inFile(fileName)
                               .inFolder(absoluteFolderOf(fileName))
                               .because("файл отчёта занят другой запущенной копией программы"));
}

}  // namespace

std::unique_ptr<ByteSink> openReportFile(const std::string& fileName)
{
    // O_APPEND: should another program empty or cut the file, the next line
    // still goes to its end, not behind a gap of NUL bytes.
    const int fd = openRegular(fileName, Use::Write, O_WRONLY | O_CREAT | O_APPEND);
    // The sink owns the descriptor before the lock and the truncation, so a throw from either
    // still closes it.
    auto sink = std::make_unique<DescriptorSink>(fd);
    // The file is emptied only under the lock, not by O_TRUNC at the open: a second copy would
    // otherwise wipe the first one's report before learning that it is in use.
    lockAgainstOtherCopies(fd, fileName);
    if (::ftruncate(fd, 0) != 0)
        throw RunTimeError(
            ErrorCode::PathFileAccess,
            ErrorDetails().inFile(fileName).because("очистить нельзя: " + systemCause(errno)));
    return sink;
}

namespace {

// A name beside `path` in its folder that nobody uses: ".NAME.TAG-XXXXXXXX".
std::string besideName(const std::string& path, const char* tag)
{
    // One generator per thread needs no locking. The process id keeps two processes apart even if
    // random_device gives both the same value.
    static thread_local std::mt19937_64 random(std::random_device{}()
                                               ^ static_cast<unsigned>(::getpid()));
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name. `out/r.txt` with the
    // tag `new` gives `out/.r.txt.new-` and eight random characters. Staying in the same folder
    // lets a later rename work within one file system. The name is only likely to be free, so
    // callers must create it exclusively and try again on EEXIST.
    const std::size_t nameStart = path.find_last_of('/') + 1;
    std::string name = path.substr(0, nameStart) + '.' + path.substr(nameStart) + '.' + tag + '-';
    for (int k = 0; k < 8; ++k)
        name += digits[random() % (sizeof digits - 1)];
    return name;
}

constexpr int triesForAFreeName = 100;

// What is to be replaced: the file a symbolic link points to, else the name itself.
std::string replacedPath(const std::string& fileName)
{
    // A rename over a symbolic link would replace the link and leave its target as it was, so the
    // link is resolved first. One that cannot be resolved, such as a dangling link, is itself
    // replaced.
    struct stat status {};
    if (::lstat(fileName.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        std::error_code ec;
        const auto target = std::filesystem::canonical(fileName, ec);
        if (!ec)
            return target.string();
    }
    return fileName;
}

[[noreturn]] void notPutInPlace(const std::string& name, int error)
{
    throw RunTimeError(ErrorCode::PathFileAccess,
                       ErrorDetails().inFile(name).because("не поставлен на место из временного: "
                                                           + systemCause(error)));
}

}  // namespace

// Leaves the target untouched and only creates the temporary. `name_` stays as given, for
// messages, while renames use `target_`. The initialisers rely on `name_` being declared ahead of
// `target_`.
ReplacementFile::ReplacementFile(std::string fileName)
    : name_(std::move(fileName)), target_(replacedPath(name_))
{
    struct stat status {};
    if (::stat(target_.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            throw RunTimeError(
                ErrorCode::PathFileAccess,
                ErrorDetails().inFile(name_).because(std::string("создать или открыть нельзя: ")
                                                     + kindOf(status.st_mode)));
        // The temporary is created with whatever mode the umask leaves, so the old permissions are
        // remembered for `finish()` to set.
        keepMode_ = true;
        mode_ = status.st_mode & 07777;
    }
    // O_EXCL makes a taken name fail with EEXIST rather than open a file that belongs to somebody
    // else. Another name is then tried, for 101 attempts at most; any other error ends the loop at
    // once.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temporary_ = besideName(target_, "new");
        fd_ =
            ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt == triesForAFreeName)) {
            temporary_.clear();
            openFailed(name_, Use::Write, errno);
        }
    }
}

// The source is left with -1 descriptors and an empty temporary name, so its destructor closes and
// unlinks nothing. The exchange matters for the string, as a plain move does not promise to leave
// it empty.
ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : name_(std::move(other.name_)), target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, {})), fd_(std::exchange(other.fd_, -1)),
      holdFd_(std::exchange(other.holdFd_, -1)), keepMode_(other.keepMode_), mode_(other.mode_)
{}

ReplacementFile::~ReplacementFile()
{
    discard();
    if (holdFd_ >= 0)
        ::close(holdFd_);
}

// Each resource is given up as it is released, so a second call does nothing. `finish()` closes
// the descriptor but leaves the name, so a file that was finished and never moved is still removed
// here.
void ReplacementFile::discard() noexcept
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temporary_.empty())
        ::unlink(std::exchange(temporary_, {}).c_str());
}

void ReplacementFile::holdAgainstOtherCopies()
{
    if (holdFd_ >= 0)
        return;
    // A read-only descriptor is enough for flock, and opening it changes nothing in the old file.
    const int fd = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return;  // no file to hold yet
    try {
        lockAgainstOtherCopies(fd, name_);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Stored only once the lock attempt has not thrown; until then the handler above must close
    // it. It stays open until the destructor, and the lock with it.
    holdFd_ = fd;
}

void ReplacementFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t taken = fd_ < 0 ? -1 : ::write(fd_, bytes.data(), bytes.size());
        if (taken < 0 && errno == EINTR)
            continue;
        // Zero bytes taken counts as an I/O error, since repeating such a write might never end.
        if (taken <= 0)
            throw RunTimeError(
                ErrorCode::DiskFull,
                ErrorDetails().inFile(name_).because(systemCause(fd_ < 0         ? EBADF
                                                                     : taken < 0 ? errno
                                                                                 : EIO)));
        // A short write goes on with the rest: if 4 of 10 bytes are taken, 6 remain.
        bytes.remove_prefix(static_cast<std::size_t>(taken));
    }
}

void ReplacementFile::finish()
{
    if (fd_ < 0)
        return;
    // The first error is the one reported, but the descriptor is closed whatever happened before.
    // The mode is set through fchmod, which the umask does not cut. EINVAL from the sync means
    // that this file does not support syncing, and is let pass.
    int error = 0;
    if (keepMode_ && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0)
        error = errno;
    // Only a file whose bytes are on the disk replaces the old one.
    if (error == 0 && ::fdatasync(fd_) != 0 && errno != EINVAL)
        error = errno;
    if (::close(std::exchange(fd_, -1)) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0)
        throw RunTimeError(ErrorCode::DiskFull,
                           ErrorDetails().inFile(name_).because(systemCause(error)));
}

// Every file is finished before the first rename, so a full disk shows while all the targets are
// still the old ones. The temporary names are cleared only after the whole move; if it throws, the
// destructors still remove what is left under them.
void putInPlace(std::span<ReplacementFile> files)
{
    std::vector<FileMove> moves;
    moves.reserve(files.size());
    for (ReplacementFile& file : files) {
        file.finish();
        moves.push_back({file.temporary_, file.target_, file.name_});
    }
    moveIntoPlace(moves);
    for (ReplacementFile& file : files)
        file.temporary_.clear();
}

void moveIntoPlace(std::span<const FileMove> moves)
{
    // The old files, kept under names of their own until every new one is in
    // place. A single file needs none: its rename replaces it or leaves it.
    struct Kept {
        std::string name;    // empty when there was no old file
        bool linked = true;  // a hard link; else the old file itself, moved aside
    };
    // One entry for each move, in the same order. For a single move it stays empty, and the
    // clean-up has nothing to do.
    std::vector<Kept> kept(moves.size());
    const auto dropKept = [&] {
        for (const Kept& old : kept)
            if (!old.name.empty())
                ::unlink(old.name.c_str());
    };
    // Only files moved aside need this: a hard link leaves the old file under its own name as
    // well.
    const auto restoreMovedAside = [&](std::size_t from) {
        for (std::size_t k = from; k < moves.size(); ++k)
            if (!kept[k].name.empty() && !kept[k].linked)
                ::rename(kept[k].name.c_str(), moves[k].to.c_str());
    };
    if (moves.size() > 1) {
        for (std::size_t k = 0; k < moves.size(); ++k) {
            struct stat status {};
            // The entry stays empty, which later tells the rollback to unlink the new file instead
            // of putting an old one back.
            if (::lstat(moves[k].to.c_str(), &status) != 0)
                continue;
            // A folder is never moved aside, nor replaced.
            int error = S_ISDIR(status.st_mode) ? EISDIR : 0;
            for (int attempt = 0; error == 0 && kept[k].name.empty(); ++attempt) {
                const std::string name = besideName(moves[k].to, "old");
                // The link adds a second name while the target stays in place, so the file does
                // not go missing in between. Moving it aside, as below, leaves the name vacant
                // until the new file arrives.
                if (::link(moves[k].to.c_str(), name.c_str()) == 0) {
                    kept[k] = {name, true};
                    break;
                }
                error = errno;
                if (error == EEXIST && attempt < triesForAFreeName) {
                    // Clearing the error keeps the loop going, with a fresh random name.
                    error = 0;
                    continue;
                }
                // A file system without hard links (FAT): the old file moves aside.
                if ((error == EPERM || error == EOPNOTSUPP || error == EMLINK)
                    && ::rename(moves[k].to.c_str(), name.c_str()) == 0) {
                    kept[k] = {name, false};
                    error = 0;
                }
            }
            if (error != 0) {
                // No new file is in place yet. The names of files moved aside are cleared after
                // the attempt to restore them, because `dropKept` unlinks by name and would delete
                // the sole copy if that rename had failed.
                restoreMovedAside(0);
                for (Kept& old : kept)
                    if (!old.linked)
                        old.name.clear();
                dropKept();
                notPutInPlace(moves[k].shownName, error);
            }
        }
    }
    for (std::size_t k = 0; k < moves.size(); ++k) {
        if (::rename(moves[k].from.c_str(), moves[k].to.c_str()) == 0)
            continue;
        // Saved now, because the rollback calls below may change errno.
        const int error = errno;
        // Undoes the renames already made. If the third of three fails (k = 2), targets 0 and 1
        // get their old files back, or are removed where there was none; target 2 changes only if
        // its old file had been moved aside.
        for (std::size_t done = 0; done < k; ++done) {
            if (kept[done].name.empty())
                ::unlink(moves[done].to.c_str());
            else
                ::rename(kept[done].name.c_str(), moves[done].to.c_str());
            kept[done].name.clear();
        }
        restoreMovedAside(k);
        // As above, a file moved aside must not reach `dropKept`; the hard links from k on are
        // spare names and are removed by it.
        for (std::size_t rest = k; rest < moves.size(); ++rest)
            if (!kept[rest].linked)
                kept[rest].name.clear();
        dropKept();
        notPutInPlace(moves[k].shownName, error);
    }
    dropKept();
}

// The text follows a colon or stands as the whole reason in a message, so it starts in lower case
// and has no full stop.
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
    case EPIPE:
        return "читающая сторона канала закрыта";
    default: {
        // The call returns null for a number it does not know, and then the number stands alone.
        // On Linux, EBUSY gives "системная ошибка 16 (EBUSY)".
        const char* name = ::strerrorname_np(error);
        return "системная ошибка " + std::to_string(error)
            + (name ? std::string(" (") + name + ")" : std::string());
    }
    }
}

}  // namespace decayfit
