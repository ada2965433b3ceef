/*
 * Measures what the process has, raises soft limits towards what is asked, and puts into words a
 * limit that stays short. meetResourceNeeds() deals with descriptors first and returns at once if
 * they fall short, so the stack is then left as it was. Both limits go through raiseTo(), which
 * never lowers one; widenStack() also enlarges the default stack of later threads.
 * addressSpaceLeft() stands apart and changes no limit.
 */
#include "runtime/resource_limits.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace decayfit {

namespace {

// Descriptors open now; /proc/self/fd lists them (its own one counted off).
int openDescriptors(rlim_t limit)
{
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        // With 0, 1 and 2 open, the folder lists six entries, its own descriptor among them: -3 +
        // 6 = 3.
        int count = -3;  // ".", ".." and the folder's own descriptor
        while (::readdir(folder) != nullptr)
            ++count;
        ::closedir(folder);
        return count;
    }
    int count = 0;
    // Without /proc each number is tried in turn; the cap keeps a huge limit from costing millions
    // of calls.
    for (rlim_t fd = 0; fd < std::min<rlim_t>(limit, 65536); ++fd)
        count += ::fcntl(static_cast<int>(fd), F_GETFD) != -1 ? 1 : 0;
    return count;
}

// Raises the soft limit of `resource` to `wanted` where the hard one allows;
// returns the soft limit in force afterwards.
rlim_t raiseTo(int resource, rlim_t wanted)
{
    rlimit limit{};
    // A limit that cannot be read counts as none, so callers go on instead of refusing to start.
    if (::getrlimit(resource, &limit) != 0)
        return RLIM_INFINITY;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted)
        return limit.rlim_cur;
    const rlim_t before = limit.rlim_cur;
    // Asking beyond the hard limit would fail and gain nothing. With soft 8, hard 12 and 13
    // wanted, this gives 12, which the caller still finds too small.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    return ::setrlimit(resource, &limit) == 0 ? limit.rlim_cur : before;
}

std::string kibibytes(std::size_t bytes)
{
    return std::to_string(bytes / 1024) + " КиБ";
}

// Threads that Qt starts without a stack size of their own take the
// default, which the stack limit at the program's start set.
void widenDefaultThreadStacks(std::size_t bytes)
{
    pthread_attr_t attributes;
    if (::pthread_getattr_default_np(&attributes) != 0)
        return;
    std::size_t size = 0;
    if (::pthread_attr_getstacksize(&attributes, &size) == 0 && size < bytes
        && ::pthread_attr_setstacksize(&attributes, bytes) == 0)
        ::pthread_setattr_default_np(&attributes);
    ::pthread_attr_destroy(&attributes);
}

}  // namespace

std::optional<std::string> meetResourceNeeds(const ResourceNeeds& needs)
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
        const int open = openDescriptors(files.rlim_cur);
        const rlim_t wanted =
            static_cast<rlim_t>(open) + static_cast<rlim_t>(needs.freeDescriptors);
        const rlim_t granted = raiseTo(RLIMIT_NOFILE, wanted);
        if (granted < wanted)
            return "открыто слишком много файлов или их предел слишком мал (ulimit -n "
                + std::to_string(granted) + "): программе нужно ещё "
                + std::to_string(needs.freeDescriptors) + " свободных дескрипторов сверх "
                + std::to_string(open) + " открытых";
    }
    const std::size_t stack = widenStack(needs.stackBytes);
    if (stack < needs.stackBytes)
        return "стек программы ограничен " + kibibytes(stack)
            + " (ulimit -s), а ей нужно не меньше " + kibibytes(needs.stackBytes);
    return std::nullopt;
}

std::size_t widenStack(std::size_t bytes)
{
    const rlim_t stack = raiseTo(RLIMIT_STACK, bytes);
    widenDefaultThreadStacks(bytes);
    return stack == RLIM_INFINITY ? std::numeric_limits<std::size_t>::max()
                                  : static_cast<std::size_t>(stack);
}

bool addressSpaceLeft(std::size_t bytes)
{
    // PROT_NONE pages count towards the address space limit but take up no memory. The answer
    // holds only for this moment, as the range is given back.
    void* const probe = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    ::munmap(probe, bytes);
    return true;
}

}  // namespace decayfit
