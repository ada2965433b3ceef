// A test double loaded with LD_PRELOAD: every rename whose new name matches the
// pattern in DECAYFIT_FAIL_RENAME_TO (fnmatch, '*' spans folders) fails with
// EIO, so that a test can make the second of several files fail to go in place.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>

namespace {

bool mustFail(const char* newPath)
{
    const char* pattern = std::getenv("DECAYFIT_FAIL_RENAME_TO");
    return pattern != nullptr && newPath != nullptr && ::fnmatch(pattern, newPath, 0) == 0;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int rename(const char* oldPath, const char* newPath)
{
    if (mustFail(newPath)) {
        errno = EIO;
        return -1;
    }
    static const auto real = next<int (*)(const char*, const char*)>("rename");
    return real(oldPath, newPath);
}

int renameat(int oldFolder, const char* oldPath, int newFolder, const char* newPath)
{
    if (mustFail(newPath)) {
        errno = EIO;
        return -1;
    }
    static const auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(oldFolder, oldPath, newFolder, newPath);
}

int renameat2(int oldFolder, const char* oldPath, int newFolder, const char* newPath,
              unsigned flags)
{
    if (mustFail(newPath)) {
        errno = EIO;
        return -1;
    }
    static const auto real =
        next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(oldFolder, oldPath, newFolder, newPath, flags);
}
}
