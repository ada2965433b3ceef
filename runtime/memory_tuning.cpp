#include "runtime/memory_tuning.h"

#include <malloc.h>

namespace decayfit {

namespace {

// glibc's own starting value of the mmap threshold.
constexpr int defaultMmapThreshold = 128 * 1024;
// Each further arena reserves 64 MiB of address space.
constexpr int oneArena = 1;

}  // namespace

void tuneMalloc(MallocUse use)
{
    switch (use) {
    case MallocUse::longLived:
        // Held at its default: glibc raises the threshold to the size of each
        // large block freed, and the heap would then keep what later runs free
        // instead of giving it back.
        mallopt(M_MMAP_THRESHOLD, defaultMmapThreshold);
        break;
    case MallocUse::fewThreads:
        // One arena for all threads: a thread's own reserves more address
        // space than the whole plot needs besides, and under a memory limit it
        // can leave the plot module's libraries no room.
        mallopt(M_ARENA_MAX, oneArena);
        break;
    }
}

}  // namespace decayfit
