// Limits met before Qt starts: soft limits raised as far as the hard ones
// let them, and a clear message where a hard limit is too small.
#include <gtest/gtest.h>

#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/resource_limits.h"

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

struct LimitCase {
    const char* name;
    int resource;
    rlim_t soft;
    rlim_t hard;       // RLIM_INFINITY: as it was
    const char* said;  // in the message, or nullptr when the needs are met
};

class MeetResourceNeeds : public ::testing::TestWithParam<LimitCase> {};

TEST_P(MeetResourceNeeds, RaisesWhatItMayAndSaysWhatItCannot)
{
    const LimitCase& c = GetParam();
    const int status = inChildProcess([&] {
        rlimit limit{};
        ::getrlimit(c.resource, &limit);
        if (c.hard != RLIM_INFINITY)
            limit.rlim_max = c.hard;
        limit.rlim_cur = c.soft;
        if (::setrlimit(c.resource, &limit) != 0)
            return 10;
        const auto problem = meetResourceNeeds(drawingNeeds);
        if (c.said == nullptr) {
            ::getrlimit(c.resource, &limit);
            const bool raised = c.resource == RLIMIT_STACK
                ? limit.rlim_cur >= drawingNeeds.stackBytes
                : limit.rlim_cur > c.soft;
            return problem ? 11 : raised ? 0 : 12;
        }
        return problem && problem->find(c.said) != std::string::npos ? 0 : 13;
    });
    EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, MeetResourceNeeds,
    ::testing::Values(LimitCase{"few_files_raised", RLIMIT_NOFILE, 6, RLIM_INFINITY, nullptr},
                      LimitCase{"few_files_for_good", RLIMIT_NOFILE, 6, 6, "ulimit -n 6"},
                      LimitCase{"small_stack_raised", RLIMIT_STACK, 32 * 1024, RLIM_INFINITY,
                                nullptr},
                      LimitCase{"small_stack_for_good", RLIMIT_STACK, 64 * 1024, 64 * 1024,
                                "64 КиБ (ulimit -s)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressSpaceLeft, FollowsAMemoryLimit)
{
    const int status = inChildProcess([] {
        if (!addressSpaceLeft(std::size_t{64} << 20))
            return 1;
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t{1} << 34;  // 16 GiB: far more than the process has
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            return 2;
        return addressSpaceLeft(rlim_t{1} << 35) ? 3 : 0;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace decayfit
