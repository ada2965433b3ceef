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

// Each case runs in a process of its own (gtest_discover_tests), so that
// the settings of one are not those of another.
class MemoryTuning : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DECAYFIT_OWN_MALLOC)
            GTEST_SKIP() << "the sanitizer's allocator takes no glibc malloc settings";
    }
};

TEST_F(MemoryTuning, LongLivedKeepsLargeBlocksMappedAfterOneIsFreed)
{
    tuneMalloc(MallocUse::longLived);
    kept = std::malloc(largeBlock);
    std::free(kept);
    const std::size_t mappedBefore = mallinfo2().hblks;
    // Unheld, the threshold would have risen past this block, and the heap
    // would take it and keep it.
    kept = std::malloc(largeBlock);
    EXPECT_EQ(mallinfo2().hblks, mappedBefore + 1);
    std::free(kept);
}

TEST_F(MemoryTuning, FewThreadsShareTheOneArena)
{
    tuneMalloc(MallocUse::fewThreads);
    std::thread thread([] {
        kept = std::malloc(1000);
        std::free(kept);
    });
    thread.join();
    EXPECT_EQ(arenaCount(), 1);
}

}  // namespace
}  // namespace decayfit
