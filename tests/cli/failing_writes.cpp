// A test double loaded with LD_PRELOAD: writes to the files whose path matches
// DECAYFIT_FAIL_WRITE_TO (fnmatch, '*' spans folders; a file of no name shows
// as "FOLDER/#INODE (deleted)") are counted from 1, and
// - DECAYFIT_FAIL_WRITE_AT=k fails the k-th of them (DECAYFIT_FAIL_WRITE_FROM=k:
//   the k-th and every later one) with DECAYFIT_FAIL_WRITE_ERRNO (ENOSPC when
//   unset), after taking half its bytes when DECAYFIT_FAIL_WRITE_HALF is set,
//   as a disk that fills in the middle of a write;
// - DECAYFIT_SIGNAL_AT_WRITE=k raises signal DECAYFIT_SIGNAL (SIGTERM when
//   unset) just before the k-th of them.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fnmatch.h>
#include <unistd.h>

namespace {

std::atomic<long> matchingWrites{0};
std::atomic<long> halfTakenAt{0};

long numberFrom(const char* name, long otherwise)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtol(text, nullptr, 10) : otherwise;
}

bool matches(int fd)
{
    const char* pattern = std::getenv("DECAYFIT_FAIL_WRITE_TO");
    if (pattern == nullptr)
        return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length < 0)
        return false;
    path[length] = '\0';
    return ::fnmatch(pattern, path, 0) == 0;
}

using Write = ssize_t (*)(int, const void*, size_t);

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size)
{
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    if (!matches(fd))
        return real(fd, data, size);
    const long call = matchingWrites.fetch_add(1) + 1;
    if (call == numberFrom("DECAYFIT_SIGNAL_AT_WRITE", 0))
        ::raise(static_cast<int>(numberFrom("DECAYFIT_SIGNAL", SIGTERM)));
    const long at = numberFrom("DECAYFIT_FAIL_WRITE_AT", 0);
    const long from = numberFrom("DECAYFIT_FAIL_WRITE_FROM", 0);
    if ((at != 0 && call == at) || (from != 0 && call >= from)) {
        if (std::getenv("DECAYFIT_FAIL_WRITE_HALF") != nullptr && size > 1
            && halfTakenAt.exchange(call) != call) {
            // Half now; the write that follows it, for the rest, counts as
            // the same one and fails.
            matchingWrites.fetch_sub(1);
            return real(fd, data, size / 2);
        }
        errno = static_cast<int>(numberFrom("DECAYFIT_FAIL_WRITE_ERRNO", ENOSPC));
        return -1;
    }
    return real(fd, data, size);
}
