// malloc's settings, seen in what malloc then does: a large block freed
// leaves the next one mmapped, and a new thread allocates from the one arena.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "runtime/memory_tuning.h"

#if defined(__SANITIZE_ADDRESS__)
#define DECAYFIT_OWN_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DECAYFIT_OWN_MALLOC 0
#endif
#endif
#ifndef DECAYFIT_OWN_MALLOC
#define DECAYFIT_OWN_MALLOC 1
#endif

namespace decayfit {
namespace {

// Where the blocks go, so that the compiler keeps each malloc and free.
void* volatile kept = nullptr;

constexpr std::size_t largeBlock = std::size_t{1} << 20;

// The arenas (heaps) that malloc_info lists.
int arenaCount()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (stream == nullptr)
        return -1;
    malloc_info(0, stream);
    std::fclose(stream);
    int count = 0;
    for (const char* at = text; (at = std::strstr(at, "<heap nr=")) != nullptr; ++at)
        ++count;
    std::free(text);
    return count;
}

// Whether, with the settings of `use`, a large block freed leaves the next
// one mmapped: unheld, the threshold would rise past the first, and the heap
// would take the second and keep it.
bool largeBlocksStayMapped(MallocUse use)
{
    tuneMalloc(use);
    kept = std::malloc(largeBlock);
    std::free(kept);
    const std::size_t mappedBefore = mallinfo2().hblks;
    kept = std::malloc(largeBlock);
    const bool mapped = mallinfo2().hblks == mappedBefore + 1;
    std::free(kept);
    return mapped;
}

// Whether, with the settings of `use`, a new thread allocates from the
// arena there is.
bool threadsShareOneArena(MallocUse use)
{
    tuneMalloc(use);
    std::thread thread([] {
        kept = std::malloc(1000);
        std::free(kept);
    });
    thread.join();
    return arenaCount() == 1;
}

// Each check runs in a fresh process of its own, which malloc's state left
// by other tests (free blocks, arenas) cannot sway.
class MemoryTuning : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DECAYFIT_OWN_MALLOC)
            GTEST_SKIP() << "the sanitizer's allocator takes no glibc malloc settings";
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(MemoryTuning, LongLivedKeepsLargeBlocksMappedAfterOneIsFreed)
{
    EXPECT_EXIT(std::_Exit(largeBlocksStayMapped(MallocUse::longLived) ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(MemoryTuning, FewThreadsShareTheOneArena)
{
    EXPECT_EXIT(std::_Exit(threadsShareOneArena(MallocUse::fewThreads) ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace decayfit
