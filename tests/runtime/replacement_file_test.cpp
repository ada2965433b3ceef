// Files replaced whole or not at all: a replacement never put in place leaves
// the old file and nothing else, and several go in place together or none.
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/file_streams.h"
#include "runtime/run_time_error.h"
#include "tests/support/run_time_error_of.h"
#include "tests/support/scratch_folder.h"

namespace decayfit {
namespace {

using testing::bytesOnDisk;
using testing::runTimeErrorOf;
using testing::ScratchFolder;

// Reads one level only, so a file inside a subfolder does not appear. Directory iteration has no
// fixed order; the set makes comparisons independent of it, and a leftover temporary file would
// show up as an extra name.
std::set<std::string> entries(const ScratchFolder& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(ReplacementFile, NeverPutInPlaceLeavesTheOldFileAlone)
{
    const ScratchFolder folder;
    const std::string old = folder.write("r.txt", "old\r\n");
    {
        // The inner block ends the object's life before the checks, so they see the folder after
        // its destructor has run. Even a finished file must not replace the old one by itself.
        ReplacementFile file(old);
        file.write("new and longer\r\n");
        file.finish();
    }
    EXPECT_EQ(bytesOnDisk(old), "old\r\n");
    EXPECT_EQ(entries(folder), std::set<std::string>{"r.txt"});
}

TEST(ReplacementFile, TakesThePlaceAndTheModeOfTheOldFile)
{
    const ScratchFolder folder;
    const std::string old = folder.write("r.txt", "old\r\n");
    // With the common umask 022, a file newly created with 0666 would get 0644, so finding 0640
    // afterwards shows that the mode was carried over.
    ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
    std::vector<ReplacementFile> files;
    files.emplace_back(old);
    files.back().write("new\r\n");
    // Nothing calls finish() here, and `files` outlives the checks below, so the written bytes
    // must reach the disk through this call and not through a destructor.
    putInPlace(files);
    EXPECT_EQ(bytesOnDisk(old), "new\r\n");
    struct stat status {};
    ASSERT_EQ(::stat(old.c_str(), &status), 0);
    // The mask drops the file type bits of st_mode and keeps the permissions with setuid, setgid
    // and sticky.
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    EXPECT_EQ(entries(folder), std::set<std::string>{"r.txt"});
}

TEST(ReplacementFile, ThroughASymbolicLinkReplacesTheFileItPointsTo)
{
    const ScratchFolder folder;
    const std::string target = folder.write("target.txt", "old");
    const std::string link = folder.file("link.txt");
    // The link's text is relative, so it resolves against the link's own folder and not the
    // working directory of the test.
    std::filesystem::create_symlink("target.txt", link);
    std::vector<ReplacementFile> files;
    files.emplace_back(link);
    files.back().write("new");
    putInPlace(files);
    // is_symlink does not follow the link; a plain rename onto the link's name would have left a
    // regular file here.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(bytesOnDisk(target), "new");
    EXPECT_EQ(entries(folder), (std::set<std::string>{"link.txt", "target.txt"}));
}

TEST(ReplacementFile, RefusesAFolderAndAReportHeldByAnotherCopy)
{
    const ScratchFolder folder;
    std::filesystem::create_directory(folder.path() / "dir");
    const auto folderError = runTimeErrorOf([&] { ReplacementFile file(folder.file("dir")); });
    ASSERT_TRUE(folderError);
    EXPECT_NE(folderError->text().find("это папка"), std::string::npos) << folderError->text();

    const std::string report = folder.write("res.txt", "held");
    // An flock lock belongs to the open file description, so this separate open conflicts with a
    // later one even within a single process and can play the other copy.
    const int window = ::open(report.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(window, 0);
    ASSERT_EQ(::flock(window, LOCK_EX | LOCK_NB), 0);
    const auto heldError = runTimeErrorOf([&] {
        ReplacementFile file(report);
        file.holdAgainstOtherCopies();
    });
    ::close(window);
    // The descriptor is already closed at this point, because a failing ASSERT returns from the
    // test at once.
    ASSERT_TRUE(heldError);
    EXPECT_EQ(heldError->code(), ErrorCode::PermissionDenied);
    EXPECT_NE(heldError->text().find("«" + report + "»"), std::string::npos) << heldError->text();
    EXPECT_EQ(bytesOnDisk(report), "held");
    EXPECT_EQ(entries(folder), (std::set<std::string>{"dir", "res.txt"}));
}

// Three files go in place; the one at `failing` cannot: its new file is gone
// (the rename fails after the earlier ones went in place) or a folder with a
// file in it stands at its name (refused before anything moves). `oldFiles`
// says which names had a file before.
enum class Obstacle { newFileGone, folderInTheWay };

// `failing` counts from zero. `oldFiles` needs three entries, since the test indexes it without a
// check; the entry at `failing` has no effect when a folder stands there.
struct MoveCase {
    const char* name;
    std::size_t failing;
    Obstacle obstacle;
    std::vector<bool> oldFiles;
};

void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class MoveIntoPlace : public ::testing::TestWithParam<MoveCase> {};

// One loop lays out the folder and builds the set of names that must remain. For failing = 1 with
// newFileGone and old files {true, true, false}, that set is g-1.svg, g-2.svg and new-3: new-1 was
// moved and then undone, new-2 never existed, and new-3 was not reached.
TEST_P(MoveIntoPlace, LeavesEveryFileAsItWasWhenOneFails)
{
    const MoveCase& c = GetParam();
    const ScratchFolder folder;
    std::vector<FileMove> moves;
    std::set<std::string> expected;
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string to = "g-" + std::to_string(k + 1) + ".svg";
        const std::string from = "new-" + std::to_string(k + 1);
        const bool inTheWay = k == c.failing && c.obstacle == Obstacle::folderInTheWay;
        if (inTheWay) {
            std::filesystem::create_directory(folder.path() / to);
            folder.write(to + "/inside", "kept");
        } else if (c.oldFiles[k]) {
            folder.write(to, "old " + to);
        }
        if (inTheWay || c.oldFiles[k])
            expected.insert(to);
        if (k != c.failing || c.obstacle != Obstacle::newFileGone) {
            folder.write(from, "new " + to);
            // What was not moved stays the caller's to remove.
            if (k >= c.failing || c.obstacle == Obstacle::folderInTheWay)
                expected.insert(from);
        }
        // The third member is the bare name, which the error text must show between « and »; a
        // full path there would not match the search below.
        moves.push_back({folder.file(from), folder.file(to), to});
    }
    const auto error = runTimeErrorOf([&] { moveIntoPlace(moves); });
    ASSERT_TRUE(error);
    const std::string failingName = "g-" + std::to_string(c.failing + 1) + ".svg";
    EXPECT_NE(error->text().find("«" + failingName + "»"), std::string::npos) << error->text();
    EXPECT_NE(error->text().find(c.obstacle == Obstacle::folderInTheWay
                                     ? "это папка"
                                     : "нет такого файла или папки"),
              std::string::npos)
        << error->text();

    // This also covers names that had no file before: with all `oldFiles` false and failing = 1,
    // only new-3 may remain, so the undo has to remove g-1.svg again.
    EXPECT_EQ(entries(folder), expected);
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string to = "g-" + std::to_string(k + 1) + ".svg";
        // entries() does not look inside the folder, so its file is checked here.
        if (k == c.failing && c.obstacle == Obstacle::folderInTheWay) {
            EXPECT_EQ(bytesOnDisk(folder.file(to + "/inside")), "kept");
        } else if (c.oldFiles[k]) {
            EXPECT_EQ(bytesOnDisk(folder.file(to)), "old " + to);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MoveIntoPlace,
    ::testing::Values(
        MoveCase{"first_gone", 0, Obstacle::newFileGone, {false, true, true}},
        MoveCase{"second_gone_after_an_old_file", 1, Obstacle::newFileGone, {true, true, false}},
        MoveCase{"second_gone_after_a_new_name", 1, Obstacle::newFileGone, {false, false, false}},
        MoveCase{"third_gone_after_old_and_new", 2, Obstacle::newFileGone, {true, false, true}},
        MoveCase{"folder_at_the_second", 1, Obstacle::folderInTheWay, {true, false, true}},
        MoveCase{"folder_at_the_third", 2, Obstacle::folderInTheWay, {false, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace decayfit
