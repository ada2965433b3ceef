// Loaded with LD_PRELOAD into the program under test: thread starts fail as
// they do when memory runs out. From the THREAD_START_FAILURE_FROM-th call of
// pthread_create on (1 for the first), every call returns EAGAIN.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

std::atomic<int> calls{0};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument)
{
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    const int call = calls.fetch_add(1) + 1;
    const char* from = std::getenv("THREAD_START_FAILURE_FROM");
    if (from != nullptr && call >= std::atoi(from))
        return EAGAIN;
    const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    return real(thread, attributes, start, argument);
}
