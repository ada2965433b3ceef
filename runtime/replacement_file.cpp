#include "runtime/replacement_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "runtime/file_errors.h"
#include "runtime/file_identity.h"
#include "runtime/file_streams.h"
#include "runtime/run_time_error.h"

namespace decayfit {

namespace {

constexpr int triesForAFreeName = 100;

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string descriptorPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

[[noreturn]] void notPutInPlace(const std::string& name, int error)
{
    throw RunTimeError(ErrorCode::PathFileAccess,
                       ErrorDetails().inFile(name).because("не поставлен на место из временного: "
                                                           + systemCause(error)));
}

}  // namespace

ReplacementFile::ReplacementFile(std::string fileName)
    : name_(std::move(fileName)), target_(resolvedPath(name_)), folder_(folderOf(target_))
{
    struct stat status {};
    if (::stat(target_.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode))
            throw RunTimeError(
                ErrorCode::PathFileAccess,
                ErrorDetails().inFile(name_).because(std::string("создать или открыть нельзя: ")
                                                     + kindOf(status.st_mode)));
        // Replacing it would take the protection off; the window and the
        // graphs refuse such a file too.
        if (isWriteProtected(target_))
            throw RunTimeError(ErrorCode::PermissionDenied,
                               ErrorDetails()
                                   .inFile(name_)
                                   .inFolder(absoluteFolderOf(name_))
                                   .because("файл защищён от записи"));
        keepMode_ = true;
        mode_ = status.st_mode & 07777;
    }
    removeLeftTemporaries(folder_);
    openNameless();
    if (fd_ < 0)
        openNamed();
}

void ReplacementFile::openNameless()
{
    const int fd =
        ::open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A file system (or a kernel) without files of no name.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return;
        openFailed(name_, FileUse::write, errno);
    }
    // Such a file gets its name through /proc; without /proc a named one serves.
    if (::access(descriptorPath(fd).c_str(), F_OK) != 0) {
        ::close(fd);
        return;
    }
    fd_ = fd;
    nameless_ = true;
}

void ReplacementFile::openNamed()
{
    for (int attempt = 0; fd_ < 0; ++attempt) {
        const std::string path = temporaryPathIn(folder_, "new");
        RemovedOnSignal removal(path);
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < triesForAFreeName)
                continue;
            removal.forget();
            openFailed(name_, FileUse::write, errno);
        }
        fd_ = fd;
        temporary_ = path;
        temporaryRemoval_ = std::move(removal);
    }
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : name_(std::move(other.name_)), target_(std::move(other.target_)),
      folder_(std::move(other.folder_)), temporary_(std::exchange(other.temporary_, {})),
      temporaryRemoval_(std::move(other.temporaryRemoval_)), fd_(std::exchange(other.fd_, -1)),
      nameless_(other.nameless_), holdFd_(std::exchange(other.holdFd_, -1)),
      madeForHoldRemoval_(std::move(other.madeForHoldRemoval_)), keepMode_(other.keepMode_),
      mode_(other.mode_)
{}

ReplacementFile::~ReplacementFile()
{
    discard();
    releaseHold();
}

void ReplacementFile::discard() noexcept
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
    if (!temporary_.empty())
        ::unlink(std::exchange(temporary_, {}).c_str());
    temporaryRemoval_.forget();
}

void ReplacementFile::releaseHold() noexcept
{
    if (holdFd_ < 0)
        return;
    // The empty file made to be held goes again, if it is still the one of that name.
    if (madeForHoldRemoval_.registered()) {
        struct stat held {};
        struct stat named {};
        if (::fstat(holdFd_, &held) == 0 && held.st_size == 0
            && ::stat(target_.c_str(), &named) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino)
            ::unlink(target_.c_str());
        madeForHoldRemoval_.forget();
    }
    ::close(std::exchange(holdFd_, -1));
}

void ReplacementFile::holdAgainstOtherCopies()
{
    for (int attempt = 0; holdFd_ < 0; ++attempt) {
        int fd = ::open(target_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        RemovedOnSignal made;
        if (fd < 0 && errno == ENOENT) {
            // Nothing to hold yet: an empty file of that name is, so that a
            // window started meanwhile finds it held instead of making its own.
            fd = ::open(
                target_.c_str(),
                O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
            if (fd < 0 && errno == EEXIST && attempt < triesForAFreeName)
                continue;
            if (fd >= 0)
                made = RemovedOnSignal(target_);
        }
        if (fd < 0)
            return;  // a file that cannot be opened cannot be held; the rename says the rest
        try {
            lockAgainstOtherCopies(fd, name_);
        } catch (...) {
            made.forget();
            ::close(fd);
            throw;
        }
        // Replaced between the open and the lock (a copy that has just put its
        // file in place): the file of that name now is the one to hold.
        if (!isNamedBy(fd, target_) && attempt < triesForAFreeName) {
            made.forget();
            ::close(fd);
            continue;
        }
        holdFd_ = fd;
        madeForHoldRemoval_ = std::move(made);
    }
}

void ReplacementFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t taken = fd_ < 0 ? -1 : ::write(fd_, bytes.data(), bytes.size());
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken <= 0)
            throw RunTimeError(
                ErrorCode::DiskFull,
                ErrorDetails().inFile(name_).because(systemCause(fd_ < 0         ? EBADF
                                                                     : taken < 0 ? errno
                                                                                 : EIO)));
        bytes.remove_prefix(static_cast<std::size_t>(taken));
    }
}

int ReplacementFile::giveName() noexcept
{
    const std::string source = descriptorPath(fd_);
    for (int attempt = 0;; ++attempt) {
        const std::string path = temporaryPathIn(folder_, "new");
        RemovedOnSignal removal(path);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = path;
            temporaryRemoval_ = std::move(removal);
            nameless_ = false;
            return 0;
        }
        if (errno != EEXIST || attempt == triesForAFreeName)
            return errno;
    }
}

void ReplacementFile::finish()
{
    if (fd_ < 0)
        return;
    int error = 0;
    if (keepMode_ && ::fchmod(fd_, static_cast<mode_t>(mode_)) != 0)
        error = errno;
    // Only a file whose bytes are on the disk replaces the old one.
    if (error == 0 && ::fdatasync(fd_) != 0 && errno != EINVAL)
        error = errno;
    // Named only now: a batch may hold more finished files than descriptors.
    if (error == 0 && nameless_)
        error = giveName();
    if (::close(std::exchange(fd_, -1)) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0)
        throw RunTimeError(ErrorCode::DiskFull,
                           ErrorDetails().inFile(name_).because(systemCause(error)));
}

void putInPlace(std::span<ReplacementFile> files)
{
    std::vector<FileMove> moves;
    moves.reserve(files.size());
    for (ReplacementFile& file : files) {
        file.finish();
        moves.push_back({file.temporary_, file.target_, file.name_});
    }
    // No signal comes between a rename and the end of its temporary's removal.
    withoutSignalRemoval([&] {
        moveIntoPlace(moves);
        for (ReplacementFile& file : files) {
            file.temporary_.clear();
            file.temporaryRemoval_.forget();
            file.madeForHoldRemoval_.forget();
        }
    });
}

void moveIntoPlace(std::span<const FileMove> moves)
{
    // The old files, kept under names of their own until every new one is in
    // place. A single file needs none: its rename replaces it or leaves it.
    struct Kept {
        std::string name;    // empty when there was no old file
        bool linked = true;  // a hard link; else the old file itself, moved aside
    };
    std::vector<Kept> kept(moves.size());
    const auto dropKept = [&] {
        for (const Kept& old : kept)
            if (!old.name.empty())
                ::unlink(old.name.c_str());
    };
    const auto restoreMovedAside = [&](std::size_t from) {
        for (std::size_t k = from; k < moves.size(); ++k)
            if (!kept[k].name.empty() && !kept[k].linked)
                ::rename(kept[k].name.c_str(), moves[k].to.c_str());
    };
    if (moves.size() > 1) {
        for (std::size_t k = 0; k < moves.size(); ++k) {
            struct stat status {};
            if (::lstat(moves[k].to.c_str(), &status) != 0)
                continue;
            // A folder is never moved aside, nor replaced.
            int error = S_ISDIR(status.st_mode) ? EISDIR : 0;
            for (int attempt = 0; error == 0 && kept[k].name.empty(); ++attempt) {
                const std::string name = temporaryPathIn(folderOf(moves[k].to), "old");
                if (::link(moves[k].to.c_str(), name.c_str()) == 0) {
                    kept[k] = {name, true};
                    break;
                }
                error = errno;
                if (error == EEXIST && attempt < triesForAFreeName) {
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
        const int error = errno;
        for (std::size_t done = 0; done < k; ++done) {
            if (kept[done].name.empty())
                ::unlink(moves[done].to.c_str());
            else
                ::rename(kept[done].name.c_str(), moves[done].to.c_str());
            kept[done].name.clear();
        }
        restoreMovedAside(k);
        for (std::size_t rest = k; rest < moves.size(); ++rest)
            if (!kept[rest].linked)
                kept[rest].name.clear();
        dropKept();
        notPutInPlace(moves[k].shownName, error);
    }
    dropKept();
}

}  // namespace decayfit
