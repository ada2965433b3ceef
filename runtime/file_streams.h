// Files as byte sources and sinks. Only regular files are used, and opening
// never blocks (a FIFO, a device or a socket is refused at once, but for a
// pipe named on the command line); each failure is a run-time error naming
// the file, the folder and the cause the system gave.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "runtime/byte_streams.h"
#include "runtime/file_errors.h"
#include "runtime/replacement_file.h"

namespace decayfit {

// A sample file, read from its start.
std::unique_ptr<ByteSource> openInputFile(const std::string& fileName);

// A sample file named on the command line: a regular file as above, or a
// pipe the user gave by name (`<(command)`, a FIFO), read as standard input
// is. Opening a FIFO never waits: one that nobody writes to is an empty file.
std::unique_ptr<ByteSource> openNamedInput(const std::string& fileName);

// The report file: created when missing, held by this copy of the program
// alone (an exclusive lock, taken before the file is emptied), then emptied;
// every write goes to the file's end, wherever another program left it. A
// write that fails part of the way can be taken back (ByteSink::takeBack).
// A report that is one of `inputs` (through a link, a hard link, or a link
// to a file yet to be made), or that is protected against writing, is
// refused before anything is touched.
std::unique_ptr<ByteSink> openReportFile(const std::string& fileName,
                                         std::span<const std::string> inputs = {});

// Standard input, whatever it is (a pipe, a terminal, a file); it stays
// open when the source goes. Each read takes what has come, up to the size asked.
std::unique_ptr<ByteSource> openStandardInput();

// Takes the lock that a running copy holds on its report; throws when another
// copy holds it. Any other failure to lock (a file system without locks)
// leaves the file usable as before.
void lockAgainstOtherCopies(int fd, const std::string& fileName);

// Whether `fd` is open on the file that `path` names now: after a lock, that
// the file locked was not replaced meanwhile.
bool isNamedBy(int fd, const std::string& path);

}  // namespace decayfit
