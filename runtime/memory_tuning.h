// glibc malloc's settings, in one place: each part of the program that needs
// one asks for it by what it does, and the reason is given here once.
#pragma once

namespace decayfit {

enum class MallocUse {
    // A process that lives as long as the user works (the window) and frees
    // large blocks again and again (each run's lines).
    longLived,
    // Threads that allocate little and seldom (loading the plot module,
    // drawing), possibly under a memory limit.
    fewThreads,
};

// Sets what `use` needs; before the threads concerned start, as arenas are
// handed out to a thread at its first allocation.
void tuneMalloc(MallocUse use);

}  // namespace decayfit
