/*
 * Turns path names into device and inode pairs that can be compared, and finds what blocks a path.
 * An existing file is identified by stat alone; a name with no file behind it is followed through
 * its links by hand, then identified by its folder and last component. Identities taken from a
 * path and from an open descriptor have the same form, so callers can match one against the other.
 * Nothing is cached: each answer holds only for the moment of the call.
 */
#include "runtime/file_identity.h"

#include <cerrno>
#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace decayfit {

namespace {

// As many links as the system itself follows before it gives ELOOP.
constexpr int linkLimit = 40;

// The folder part of a path as it is written ("" for a bare name), and the rest.
std::string folderPart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string namePart(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The link's target, or nothing when `path` is no symbolic link.
std::optional<std::string> linkText(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return std::nullopt;
    // readlink cuts a long target silently and adds no NUL, so the spare byte lets a completely
    // filled buffer be taken as a cut target.
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size())
        return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// `prefix` (a folder that exists, as written) made absolute and free of links.
std::string fullFolder(const std::string& prefix)
{
    std::error_code ec;
    const auto canonical = std::filesystem::canonical(prefix.empty() ? "." : prefix, ec);
    return ec ? prefix : canonical.string();
}

}  // namespace

std::string resolvedPath(const std::string& path)
{
    std::string current = path;
    for (int k = 0; k < linkLimit; ++k) {
        const auto target = linkText(current);
        if (!target || target->empty())
            break;
        // A relative target counts from the link's own folder: "a/l" pointing to "../b" becomes
        // "a/../b". The ".." stays for the system to resolve, since "a" may itself be a link.
        current = target->front() == '/' ? *target : folderPart(current) + *target;
    }
    return current;
}

std::optional<FileIdentity> fileIdentity(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0)
        return FileIdentity{status.st_dev, status.st_ino, {}};
    // For "out/l", a dangling link to "new.txt", this gives the identity of "out/" with the name
    // "new.txt", the same as for "out/new.txt" itself.
    const std::string resolved = resolvedPath(path);
    const std::string folder = folderPart(resolved);
    if (::stat(folder.empty() ? "." : folder.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, namePart(resolved)};
}

std::optional<FileIdentity> descriptorIdentity(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, {}};
}

std::vector<StreamFile> standardStreamFiles()
{
    std::vector<StreamFile> files;
    const StreamFile streams[] = {{"стандартный вывод", {}}, {"стандартный вывод ошибок", {}}};
    for (int fd = STDOUT_FILENO; fd <= STDERR_FILENO; ++fd) {
        struct stat status {};
        if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
            files.push_back({streams[fd - STDOUT_FILENO].name, {status.st_dev, status.st_ino, {}}});
    }
    return files;
}

std::optional<PathObstacle> pathObstacle(const std::string& path)
{
    // Each folder in turn, as the system walks them: "x/.." needs x.
    std::string prefix;
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string::npos;
         start = slash + 1, slash = path.find('/', start)) {
        const std::string component = path.substr(start, slash - start);
        const std::string next = prefix + component + '/';
        if (component.empty() || component == ".") {
            prefix = next;
            continue;
        }
        // The slash ending `next` makes stat fail with ENOTDIR on a regular file. The part after
        // the last slash is never checked.
        struct stat status {};
        if (::stat(next.c_str(), &status) == 0) {
            prefix = next;
            continue;
        }
        // Saved at once, because the calls in fullFolder may change errno.
        const int error = errno;
        if (error != ENOENT && error != ENOTDIR)
            return std::nullopt;
        std::string full = fullFolder(prefix);
        if (full.empty() || full.back() != '/')
            full += '/';
        full += component;
        return PathObstacle{
            error == ENOENT ? PathObstacle::missingFolder : PathObstacle::notAFolder, full};
    }
    return std::nullopt;
}

bool isWriteProtected(const std::string& path)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    if (::access(path.c_str(), W_OK) != 0)
        return errno == EACCES || errno == EPERM;
    // Reached when access allows writing, as it does for root even on mode 0444; no write bit at
    // all still counts as protected.
    return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace decayfit
