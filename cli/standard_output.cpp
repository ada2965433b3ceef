#include "cli/standard_output.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <unistd.h>

#include "runtime/file_errors.h"
#include "runtime/process_start.h"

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
    // Started with standard output closed: the text went to /dev/null.
    if (wasClosedAtStart(STDOUT_FILENO))
        note(EBADF);
    if (!firstFailure)
        return status;
    if (*firstFailure == EPIPE)
        endAsBrokenPipe();
    const std::string cause = *firstFailure == EBADF ? "он закрыт, текст не выведен"
        : *firstFailure != 0                         ? systemCause(*firstFailure)
                                                     : "записано не всё";
    std::fprintf(stderr, "decayfit: запись на стандартный вывод не удалась: %s\n", cause.c_str());
    return 1;
}

}  // namespace decayfit
