#include "runtime/process_start.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "runtime/memory_reserve.h"
#include "runtime/resource_limits.h"

namespace decayfit {

namespace {

bool closedAtStart[3] = {false, false, false};
bool brokenPipesHeldOff = false;
bool brokenPipeByDefault = false;

}  // namespace

void prepareProcess()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        closedAtStart[fd] = true;
        // open(2) takes the lowest free number, which is this one: those
        // below it are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0)
            ::close(opened);
    }
    std::signal(SIGXFSZ, SIG_IGN);
    // A small soft stack limit (ulimit -Ss 16) would overflow in the fit,
    // the loader or fontconfig; the hard limit is checked where Qt starts.
    widenStack(drawingNeeds.stackBytes);
    keepMemoryReserve();
}

bool wasClosedAtStart(int fd)
{
    return fd >= 0 && fd <= 2 && closedAtStart[fd];
}

void holdOffBrokenPipes()
{
    if (brokenPipesHeldOff)
        return;
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    if (::sigaction(SIGPIPE, &ignore, &before) != 0)
        return;
    brokenPipesHeldOff = true;
    brokenPipeByDefault = before.sa_handler == SIG_DFL && (before.sa_flags & SA_SIGINFO) == 0;
}

void endAsBrokenPipe()
{
    if (!brokenPipesHeldOff || !brokenPipeByDefault)
        return;
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, nullptr);
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
    ::raise(SIGPIPE);
}

}  // namespace decayfit
