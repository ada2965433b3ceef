// The process's start: closed standard descriptors are taken by /dev/null
// before any file could take their numbers.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/process_start.h"

namespace decayfit {
namespace {

// Runs `child` in a forked process; its exit status is what it returns.
template <typename Child>
int inChildProcess(Child child)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

bool isDevNull(int fd)
{
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec) == "/dev/null";
}

TEST(PrepareProcess, ClosedStandardDescriptorsGoToDevNull)
{
    // The child reports what it found as bits of its exit status.
    const int status = inChildProcess([] {
        ::close(0);
        ::close(2);
        prepareProcess();
        int found = 0;
        if (!isDevNull(0))
            found |= 1;
        if (isDevNull(1))  // it was open, and stays what it was
            found |= 2;
        if (!isDevNull(2))
            found |= 4;
        const int next = ::open("/proc/self/exe", O_RDONLY);
        if (next <= 2)  // a file opened now takes none of the three
            found |= 8;
        return found;
    });
    EXPECT_EQ(status, 0);
}

TEST(PrepareProcess, AllThreeClosed)
{
    const int status = inChildProcess([] {
        ::close(0);
        ::close(1);
        ::close(2);
        prepareProcess();
        if (!wasClosedAtStart(0) || !wasClosedAtStart(1) || !wasClosedAtStart(2))
            return 2;
        return isDevNull(0) && isDevNull(1) && isDevNull(2) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

TEST(PrepareProcess, SaysWhichDescriptorWasClosed)
{
    const int status = inChildProcess([] {
        ::close(1);
        prepareProcess();
        return wasClosedAtStart(1) && !wasClosedAtStart(0) && !wasClosedAtStart(2) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

// A write to a pipe whose reader has gone fails instead of ending the
// program; the end then comes by SIGPIPE, as it would have, or not at all
// where the program started with SIGPIPE ignored.
class BrokenPipe : public ::testing::TestWithParam<bool> {};

TEST_P(BrokenPipe, FailsTheWriteAndEndsTheProgramOnlyWhenAsked)
{
    const bool ignoredBefore = GetParam();
    const int status = inChildProcess([&] {
        if (ignoredBefore)
            std::signal(SIGPIPE, SIG_IGN);
        int ends[2];
        if (::pipe(ends) != 0)
            return 20;
        ::close(ends[0]);
        holdOffBrokenPipes();
        if (::write(ends[1], "x", 1) != -1 || errno != EPIPE)
            return 21;
        endAsBrokenPipe();
        return 0;
    });
    EXPECT_EQ(status, ignoredBefore ? 0 : 100 + SIGPIPE);
}

INSTANTIATE_TEST_SUITE_P(SigpipeAtStart, BrokenPipe, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ignored" : "by_default";
                         });

TEST(PrepareProcess, AFileSizeLimitDoesNotKillTheProgram)
{
    const int status = inChildProcess([] {
        prepareProcess();
        std::raise(SIGXFSZ);
        return 0;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace decayfit
