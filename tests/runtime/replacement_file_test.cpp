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
#include "runtime/output_channel.h"
#include "runtime/run_time_error.h"
#include "runtime/temporary_files.h"
#include "tests/support/run_time_error_of.h"
#include "tests/support/scratch_folder.h"

namespace decayfit {
namespace {

using testing::bytesOnDisk;
using testing::runTimeErrorOf;
using testing::ScratchFolder;

// Lists one level, hidden names included, so a leftover temporary makes a comparison fail. The set
// makes the order of the listing irrelevant.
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
        // The inner block ends the replacement's life before the checks, so they see the folder
        // after its destructor has run.
        ReplacementFile file(old);
        file.write("new and longer\r\n");
        // Once finished, the new bytes have a name in the folder, so the destructor has a real
        // entry to remove here.
        file.finish();
    }
    EXPECT_EQ(bytesOnDisk(old), "old\r\n");
    EXPECT_EQ(entries(folder), std::set<std::string>{"r.txt"});
}

TEST(ReplacementFile, TakesThePlaceAndTheModeOfTheOldFile)
{
    const ScratchFolder folder;
    const std::string old = folder.write("r.txt", "old\r\n");
    // An explicit chmod makes the old mode independent of the umask, so 0640 can only reappear
    // below if it was carried over.
    ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
    std::vector<ReplacementFile> files;
    files.emplace_back(old);
    files.back().write("new\r\n");
    // There is no finish() before this call: putInPlace takes unfinished replacements as well as
    // finished ones.
    putInPlace(files);
    EXPECT_EQ(bytesOnDisk(old), "new\r\n");
    struct stat status {};
    ASSERT_EQ(::stat(old.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permission, set-id and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    EXPECT_EQ(entries(folder), std::set<std::string>{"r.txt"});
}

TEST(ReplacementFile, ThroughASymbolicLinkReplacesTheFileItPointsTo)
{
    const ScratchFolder folder;
    const std::string target = folder.write("target.txt", "old");
    const std::string link = folder.file("link.txt");
    std::filesystem::create_symlink("target.txt", link);
    std::vector<ReplacementFile> files;
    files.emplace_back(link);
    files.back().write("new");
    putInPlace(files);
    // A rename onto the link's own name would have turned it into a regular file and left
    // target.txt old.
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
    // An flock lock belongs to the open file description, not to the process. This separate open
    // therefore conflicts with the replacement's hold just as another copy of the program would,
    // without a fork.
    const int window = ::open(report.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(window, 0);
    ASSERT_EQ(::flock(window, LOCK_EX | LOCK_NB), 0);
    const auto heldError = runTimeErrorOf([&] {
        ReplacementFile file(report);
        file.holdAgainstOtherCopies();
    });
    ::close(window);
    ASSERT_TRUE(heldError);
    EXPECT_EQ(heldError->code(), ErrorCode::PermissionDenied);
    EXPECT_NE(heldError->text().find("«" + report + "»"), std::string::npos) << heldError->text();
    // The refused hold has neither emptied the report nor left a temporary beside it.
    EXPECT_EQ(bytesOnDisk(report), "held");
    EXPECT_EQ(entries(folder), (std::set<std::string>{"dir", "res.txt"}));
}

// The folder's names that are temporaries of the program's pattern.
std::set<std::string> temporaries(const ScratchFolder& folder)
{
    std::set<std::string> names;
    for (const std::string& name : entries(folder))
        if (isTemporaryName(name))
            names.insert(name);
    return names;
}

TEST(ReplacementFile, HasNoNameUntilFinishedAndOneOfThePatternUntilPutInPlace)
{
    // A kill before finish() leaves nothing; one before the rename leaves a
    // name that the next run in the folder knows for its own.
    const ScratchFolder folder;
    std::vector<ReplacementFile> files;
    files.emplace_back(folder.file("r.txt"));
    files.back().write("new");
    // The bytes are already written, yet the folder shows no entry for them.
    EXPECT_EQ(entries(folder), std::set<std::string>{});
    files.back().finish();
    EXPECT_EQ(temporaries(folder).size(), 1U);
    // Together with the line above: the one entry is the temporary, so r.txt itself does not exist
    // before putInPlace.
    EXPECT_EQ(entries(folder).size(), 1U);
    putInPlace(files);
    EXPECT_EQ(entries(folder), std::set<std::string>{"r.txt"});
    EXPECT_EQ(bytesOnDisk(folder.file("r.txt")), "new");
}

TEST(ReplacementFile, NamesOfUpTo255BytesAreWritten)
{
    // The temporary's name is short whatever the target's: a name at the
    // file system's limit is written like any other.
    const ScratchFolder folder;
    // 255 bytes is the usual limit for one name. A temporary named after its target plus a suffix
    // would pass that limit sooner: 14 bytes added to 242 make 256.
    for (const std::size_t length : {std::size_t{242}, std::size_t{250}, std::size_t{255}}) {
        const std::string name = std::string(length - 4, 'n') + ".txt";
        std::vector<ReplacementFile> files;
        files.emplace_back(folder.file(name));
        files.back().write("bytes");
        putInPlace(files);
        EXPECT_EQ(bytesOnDisk(folder.file(name)), "bytes") << length;
    }
    // Three targets of different lengths, and no temporary left from any round.
    EXPECT_EQ(entries(folder).size(), 3U);
}

TEST(ReplacementFile, RefusesAWriteProtectedFile)
{
    // Refused for root too, whom the system would let replace it.
    const ScratchFolder folder;
    const std::string protectedFile = folder.write("prot.txt", "kept");
    ASSERT_EQ(::chmod(protectedFile.c_str(), 0444), 0);
    // The constructor alone has to refuse, before a byte is written or a hold is asked for.
    const auto error = runTimeErrorOf([&] { ReplacementFile file(protectedFile); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ErrorCode::PermissionDenied);
    EXPECT_NE(error->text().find("файл защищён от записи"), std::string::npos) << error->text();
    EXPECT_EQ(bytesOnDisk(protectedFile), "kept");
    EXPECT_EQ(entries(folder), std::set<std::string>{"prot.txt"});
}

TEST(ReplacementFile, ThroughADanglingLinkMakesTheFileItPointsTo)
{
    const ScratchFolder folder;
    // The target is relative to the link's folder and does not exist, so the replacement has to
    // work out the final name without a file to look at.
    std::filesystem::create_symlink("made.txt", folder.path() / "link.txt");
    std::vector<ReplacementFile> files;
    files.emplace_back(folder.file("link.txt"));
    files.back().write("new");
    putInPlace(files);
    EXPECT_TRUE(std::filesystem::is_symlink(folder.path() / "link.txt"));
    EXPECT_EQ(bytesOnDisk(folder.file("made.txt")), "new");
}

TEST(ReplacementFile, HoldsAReportYetToBeMadeAgainstAWindowAndAnotherCommandLine)
{
    // The empty file made for the hold keeps a window, and another command
    // line, from taking the name before the rename; it goes again when the
    // replacement is never put in place.
    const ScratchFolder folder;
    const std::string report = folder.file("res.txt");
    {
        // The block sets how long the hold lasts: `first` keeps it through both attempts below,
        // and its destructor gives it up before the last check.
        ReplacementFile first(report);
        first.holdAgainstOtherCopies();
        // Unlike the replacement's bytes, the hold is visible at once under the report's own name,
        // which is what others collide with.
        EXPECT_EQ(entries(folder), std::set<std::string>{"res.txt"});
        const auto windowError = runTimeErrorOf([&] { OutputChannel window(report); });
        ASSERT_TRUE(windowError);
        EXPECT_NE(windowError->text().find("занят другой запущенной копией"), std::string::npos);
        const auto secondError = runTimeErrorOf([&] {
            ReplacementFile second(report);
            second.holdAgainstOtherCopies();
        });
        ASSERT_TRUE(secondError);
        EXPECT_EQ(secondError->code(), ErrorCode::PermissionDenied);
    }
    // Empty again: neither the hold's file nor anything from the two refused attempts remains.
    EXPECT_EQ(entries(folder), std::set<std::string>{});
}

TEST(ReplacementFile, AWindowsReportIsNotReplaced)
{
    // The window made res.txt first: the command line's hold fails, and the
    // window's file stays the one of that name.
    const ScratchFolder folder;
    const std::string report = folder.file("res.txt");
    // Stays open to the end of the test, so its claim on the name is still in force when the hold
    // is tried.
    OutputChannel window(report);
    window.writeLine("window's line");
    // The check below reads the file from disk, so the line has to leave the channel's buffer
    // first.
    window.flush();
    const auto error = runTimeErrorOf([&] {
        ReplacementFile file(report);
        file.holdAgainstOtherCopies();
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(bytesOnDisk(report), "window's line\r\n");
    EXPECT_EQ(entries(folder), std::set<std::string>{"res.txt"});
}

TEST(ReplacementFile, PutInPlaceOverItsOwnHoldLeavesTheNewFile)
{
    const ScratchFolder folder;
    const std::string report = folder.file("r.txt");
    {
        // The vector dies before the checks. A replacement that removed its hold's file by name on
        // destruction, even after the rename, would delete the new report here.
        std::vector<ReplacementFile> files;
        files.emplace_back(report);
        files.back().holdAgainstOtherCopies();
        files.back().write("table");
        putInPlace(files);
    }
    EXPECT_EQ(bytesOnDisk(report), "table");
    EXPECT_EQ(entries(folder), std::set<std::string>{"r.txt"});
}

// Three files go in place; the one at `failing` cannot: its new file is gone
// (the rename fails after the earlier ones went in place) or a folder with a
// file in it stands at its name (refused before anything moves). `oldFiles`
// says which names had a file before.
enum class Obstacle { newFileGone, folderInTheWay };

// `failing` counts from 0, so 1 means g-2.svg. The `oldFiles` entry at `failing` is not looked at
// when a folder is in the way, since the folder takes that name.
struct MoveCase {
    const char* name;
    std::size_t failing;
    Obstacle obstacle;
    std::vector<bool> oldFiles;
};

// Without this, GoogleTest would print the raw bytes of the struct in its messages.
void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class MoveIntoPlace : public ::testing::TestWithParam<MoveCase> {};

// Builds the folder and the expected listing side by side, then compares after the failure. For
// second_gone_after_an_old_file the expected names are g-1.svg, g-2.svg and new-3: new-1 was moved
// and then undone, new-2 never existed, and new-3 was not reached.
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
            // The file inside lets the end of the test show that the folder kept its contents.
            folder.write(to + "/inside", "kept");
        } else if (c.oldFiles[k]) {
            folder.write(to, "old " + to);
        }
        if (inTheWay || c.oldFiles[k])
            expected.insert(to);
        // With newFileGone the failing move has no source file, so its rename fails when its turn
        // comes.
        if (k != c.failing || c.obstacle != Obstacle::newFileGone) {
            folder.write(from, "new " + to);
            // What was not moved stays the caller's to remove.
            if (k >= c.failing || c.obstacle == Obstacle::folderInTheWay)
                expected.insert(from);
        }
        // The third member is the name that the error text shows, here the short one rather than
        // the full path.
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

    // Equal sets rule out three leftovers at once: a new file still standing at a name that had
    // none, an old file not brought back, and any helper file made on the way.
    EXPECT_EQ(entries(folder), expected);
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string to = "g-" + std::to_string(k + 1) + ".svg";
        if (k == c.failing && c.obstacle == Obstacle::folderInTheWay) {
            EXPECT_EQ(bytesOnDisk(folder.file(to + "/inside")), "kept");
        } else if (c.oldFiles[k]) {
            // Old and new contents differ in their first word, so a file moved in and not rolled
            // back shows here. Names without an old file are covered by the listing.
            EXPECT_EQ(bytesOnDisk(folder.file(to)), "old " + to);
        }
    }
}

// The cases vary what has to be undone: nothing when the first move fails, an old file to bring
// back, a new name to remove, or both. In third_gone_after_old_and_new, g-1.svg must get its old
// bytes back while g-2.svg must vanish, which leaves g-1.svg and g-3.svg.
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
