// Files as byte sources and sinks. Only regular files are used, and opening
// never blocks (a FIFO, a device or a socket is refused at once); each
// failure is a run-time error naming the file, the folder and the cause the
// system gave.
#pragma once

#include <memory>
#include <string>

#include "runtime/byte_streams.h"

namespace decayfit {

// A sample file, read from its start.
std::unique_ptr<ByteSource> openInputFile(const std::string& fileName);

// The report file: created when missing, held by this copy of the program
// alone (an exclusive lock, taken before the file is emptied), then emptied;
// every write goes to the file's end, wherever another program left it.
std::unique_ptr<ByteSink> openReportFile(const std::string& fileName);

// Standard input, whatever it is (a pipe, a terminal, a file); it stays
// open when the source goes. Each read takes what has come, up to the size asked.
std::unique_ptr<ByteSource> openStandardInput();

// The cause of a failed system call (an errno value) in words.
std::string systemCause(int error);

}  // namespace decayfit
