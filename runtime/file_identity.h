// Which file a name stands for, through every symbolic link (a dangling one
// too), and what on the way to it stops a file of that name being made: so
// that two names of one file, existing or not yet, compare equal, and a
// message names the folder that is really missing.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace decayfit {

// A file by its device and inode; a file yet to be made by its folder's
// device and inode and its name there (`name` is empty for an existing file).
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;
    auto operator<=>(const FileIdentity&) const = default;
};

// The path that `path` leads to once every symbolic link at its end is
// followed, a dangling one too; `path` itself when it is no link. A loop of
// links gives the last link reached.
std::string resolvedPath(const std::string& path);

// The file `path` names, or would name once made; nothing when not even its
// folder exists.
std::optional<FileIdentity> fileIdentity(const std::string& path);

// The file that descriptor `fd` is open on.
std::optional<FileIdentity> descriptorIdentity(int fd);

// Standard output and standard error where they are regular files (a
// redirection such as "> out.txt"), as messages name them: an output of the
// run that is one of them would be written over by the text, or write over it.
struct StreamFile {
    const char* name;
    FileIdentity identity;
};
std::vector<StreamFile> standardStreamFiles();

// The first folder on the way to `path` that is missing, or that is no
// folder, as a full path ("./x/../g.svg" with no x gives ".../x"); nothing
// when every folder on the way is there.
struct PathObstacle {
    enum Kind { missingFolder, notAFolder } kind;
    std::string folder;
};
std::optional<PathObstacle> pathObstacle(const std::string& path);

// Whether a file of this mode and owner is protected against writing: the
// user may not write it, or (for root, whom the system lets write anything)
// nobody may. The command line, the graphs and the window refuse such a file.
bool isWriteProtected(const std::string& path);

}  // namespace decayfit
