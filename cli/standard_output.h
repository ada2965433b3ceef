// Standard output of the command line: its first failure is kept with its
// cause (a full disk, /dev/full, a pipe whose reader has gone while SIGPIPE is
// ignored), so that the end of the run says it once and fails.
#pragma once

namespace decayfit {

// Puts out what is written so far; a failure of it or of the writes before
// it is kept for finishStandardOutput().
void flushStandardOutput();

// Puts out the rest and closes standard output. Returns `status`, or 1 after
// saying on standard error why the output did not arrive whole (standard
// output closed at the start included). A pipe closed early under the
// default SIGPIPE ends the program by that signal instead, quietly, as a
// filter ends.
int finishStandardOutput(int status);

}  // namespace decayfit
