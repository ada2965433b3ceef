// Sample files as the window opens and saves them. A file is read once and
// never waited on (a FIFO or a device is refused, as --fit refuses it); its
// items become the table's pairs, and its own analysis, as --fit makes it,
// gives the error that the window shows, with the line of its item. A save
// is written beside the file and put in place whole, or not at all. A
// file's stamp tells whether it changed on disk since it was read.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "fit/run/sample_text.h"

namespace decayfit {

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};

    bool operator==(const FileStamp& other) const;
};

// The stamp of the file of that name, or nothing when there is none.
std::optional<FileStamp> fileStampOf(const std::string& path);
// Whether two names lead to one existing file.
bool sameFile(const std::string& first, const std::string& second);

// The window reads sample files up to this size; --fit reads any.
inline constexpr std::size_t largestOpenedFile = std::size_t{64} << 20;

struct OpenedSampleFile {
    std::vector<SampleTextPair> pairs;  // as many as the count says, or as there are
    std::optional<FileStamp> stamp;     // of the file before it was read
    // The file's error as the command line says it, with the line of its
    // item; empty when --fit fits the file.
    std::string error;
    std::size_t errorPair = 0;  // the pair (from 1) of the item at fault, or 0
    int errorColumn = 0;        // 0 time, 1 intensity
    // Items that the pairs do not take (after the count's pairs, or beyond
    // the most samples): the file written from the pairs would lose them.
    bool partlyRead = false;
};

// `name` is the one its messages give the file.
OpenedSampleFile openSampleFile(const std::string& path, const std::string& name);

// Writes `bytes` to the file whole (a sample file, an exported result): the
// file stays as it was unless every byte is written. Throws a RunTimeError
// that names the file and the cause.
void writeFileWhole(const std::string& path, const std::string& bytes);

}  // namespace decayfit
