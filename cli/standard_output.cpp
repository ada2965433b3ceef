#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "runtime/file_streams.h"

namespace decayfit {

namespace {

// The errno of the first failure (0 when the system gave none).
std::optional<int> firstFailure;

void note(int cause)
{
    if (!firstFailure)
        firstFailure = cause;
}

}  // namespace

void flushStandardOutput()
{
    // A write that failed inside fwrite() left its errno, and nothing that
    // succeeds since changes it.
    const int earlier = errno;
    if (std::fflush(stdout) != 0)
        note(errno);
    else if (std::ferror(stdout) != 0)
        note(earlier);
}

int finishStandardOutput(int status)
{
    flushStandardOutput();
    errno = 0;
    if (std::fclose(stdout) != 0)
        note(errno);
    if (!firstFailure)
        return status;
    std::fprintf(stderr, "decayfit: запись на стандартный вывод не удалась: %s\n",
                 *firstFailure != 0 ? systemCause(*firstFailure).c_str() : "записано не всё");
    return 1;
}

}  // namespace decayfit
