// What the process needs before anything else runs: standard descriptors
// that are open, and writes beyond a file size limit that fail as errors.
#pragma once

namespace decayfit {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that
// no file opened later takes its number (an error text written to
// "standard error" would otherwise land in that file, say the X
// connection). Also ignores SIGXFSZ, so that a file size limit makes a
// write fail with its error instead of killing the program.
void prepareProcess();

}  // namespace decayfit
