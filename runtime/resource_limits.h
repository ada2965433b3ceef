// What a process that starts Qt needs of the system's limits, made sure of
// before Qt starts: free file descriptors and a stack deep enough. Short of
// either, Qt, GLib and fontconfig abort or overflow their stack instead of
// failing with an error that can be said.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace decayfit {

struct ResourceNeeds {
    int freeDescriptors;     // descriptors beyond those open now
    std::size_t stackBytes;  // of the main thread and of every thread started from now on
};

// What drawing graphs needs, and what the window needs, with room to spare
// (bench/README.md has the smallest limits that work).
inline constexpr ResourceNeeds drawingNeeds{10, std::size_t{1} << 20};
inline constexpr ResourceNeeds windowNeeds{24, std::size_t{1} << 20};

// Raises the soft limits of open files and of the stack, as far as the hard
// limits let them, to what `needs` asks; threads started from now on get a
// stack of that size at least. Returns the Russian message of a limit that
// stays too small ("ulimit -n 8"), or nothing.
std::optional<std::string> meetResourceNeeds(const ResourceNeeds& needs);

// Raises the soft stack limit to `bytes` where the hard one allows, and gives
// threads started from now on a stack of that size at least; returns the
// stack limit in force. prepareProcess() does it first of all, before any
// thread starts.
std::size_t widenStack(std::size_t bytes);

// Whether `bytes` more of address space can still be had (a memory limit,
// ulimit -v, may leave less): for a part of Qt that would crash, not fail,
// where memory runs out.
bool addressSpaceLeft(std::size_t bytes);

}  // namespace decayfit
