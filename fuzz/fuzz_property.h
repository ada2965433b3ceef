// How a fuzz target says that a property does not hold: a line on standard
// error and an abort, which libFuzzer keeps the input of.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace decayfit::fuzzing {

[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

inline void require(bool ok, const char* what)
{
    if (!ok)
        fail(what);
}

}  // namespace decayfit::fuzzing
