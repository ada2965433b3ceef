// The words of the file channels' failures: what a file is when it is not a
// regular one, the cause a system call gave, and the run-time error of a file
// that cannot be opened, naming the folder that is really in the way.
#pragma once

#include <string>
#include <sys/types.h>

namespace decayfit {

// The cause of a failed system call (an errno value) in words.
std::string systemCause(int error);

// What a file of this mode is when it is not a regular one ("это папка", ...).
const char* kindOf(mode_t mode);

enum class FileUse { read, write };

// The run-time error of a file that could not be opened for `use`, from
// open(2)'s errno value.
[[noreturn]] void openFailed(const std::string& fileName, FileUse use, int error);

// The full path of the folder that `fileName` is in, for messages.
std::string absoluteFolderOf(const std::string& fileName);

}  // namespace decayfit
