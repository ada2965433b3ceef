// What the process needs before anything else runs: standard descriptors
// that are open, writes beyond a file size limit that fail as errors, and a
// pipe closed early that does not end a run before its files are in place.
#pragma once

namespace decayfit {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file opened later takes its number (an error text written to
// "standard error" would otherwise land in that file, say the X
// connection). Also ignores SIGXFSZ, so that a file size limit makes a
// write fail with its error instead of killing the program, widens a small
// soft stack limit (see widenStack()) and keeps a reserve of memory for the
// moment it runs out (memory_reserve.h).
void prepareProcess();

// Whether descriptor 0, 1 or 2 was closed when prepareProcess() ran, so that
// what goes there now goes nowhere.
bool wasClosedAtStart(int fd);

// Ignores SIGPIPE from now on: a write to a pipe whose reader has gone fails
// with EPIPE instead of ending the program, which goes on to put its files
// in place.
void holdOffBrokenPipes();

// Ends the program as SIGPIPE would have, had the program started with its
// default action; returns otherwise (the caller says what was lost). For
// the end of a run whose standard output was a pipe closed early: a filter's
// quiet end, `| head` included.
void endAsBrokenPipe();

}  // namespace decayfit
