// Names of one file compare equal however they reach it, a dangling link to a
// file yet to be made included; messages name the folder that is really
// missing; a write-protected file is one for root too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/file_identity.h"
#include "tests/support/scratch_folder.h"

namespace decayfit {
namespace {

using testing::ScratchFolder;

// Names are relative to the scratch folder. Nothing creates r.txt or s.txt, so cases with them
// compare files yet to be made.
struct SameCase {
    const char* name;
    const char* first;
    const char* second;
    bool same;
};

class Identity : public ::testing::TestWithParam<SameCase> {
protected:
    void SetUp() override
    {
        folder_.write("a.txt", "a");
        folder_.write("b.txt", "b");
        std::filesystem::create_directory(folder_.path() / "sub");
        ::link(folder_.file("a.txt").c_str(), folder_.file("hard.txt").c_str());
        std::filesystem::create_symlink("a.txt", folder_.path() / "to_a");
        std::filesystem::create_symlink("r.txt", folder_.path() / "to_missing");
        // Two hops lead to a name that does not exist: to_link, to_missing, r.txt. Following just
        // one link would stop at to_missing and the names would differ.
        std::filesystem::create_symlink("to_missing", folder_.path() / "to_link");
        // The link's text counts from sub, where the link stands, so it means r.txt in the scratch
        // folder. Counted from the scratch folder it would land one level too high.
        std::filesystem::create_symlink("../r.txt", folder_.path() / "sub" / "up");
        std::filesystem::create_symlink(folder_.file("r.txt"), folder_.path() / "absolute");
    }
    std::string at(const char* name) const { return folder_.file(name); }

    ScratchFolder folder_;
};

TEST_P(Identity, TellsWhetherTwoNamesAreOneFile)
{
    const SameCase& c = GetParam();
    const auto first = fileIdentity(at(c.first));
    const auto second = fileIdentity(at(c.second));
    // Stops the test before an empty result is dereferenced below.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first == *second, c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Identity,
    ::testing::Values(SameCase{"hard_link", "a.txt", "hard.txt", true},
                      SameCase{"symbolic_link", "to_a", "a.txt", true},
                      SameCase{"dot_forms", "sub/../a.txt", "./a.txt", true},
                      SameCase{"dangling_link_and_its_target", "to_missing", "r.txt", true},
                      SameCase{"link_to_a_dangling_link", "to_link", "r.txt", true},
                      SameCase{"relative_link_in_a_folder", "sub/up", "r.txt", true},
                      SameCase{"absolute_dangling_link", "absolute", "to_missing", true},
                      SameCase{"two_files", "a.txt", "b.txt", false},
                      SameCase{"two_new_names", "r.txt", "s.txt", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileIdentity, NothingWhereNotEvenTheFolderIsThere)
{
    const ScratchFolder folder;
    EXPECT_FALSE(fileIdentity(folder.file("missing/r.txt")));
}

TEST(PathObstacle, NamesTheFolderThatIsMissingOrNoFolder)
{
    const ScratchFolder folder;
    folder.write("file", "");
    // The expected folders are built on the resolved path, since the scratch folder itself may be
    // reached through a link.
    const std::string base = std::filesystem::canonical(folder.path()).string();
    // Shortened as text, x/../g.svg is just g.svg and nothing is missing. The system has to enter
    // x first, so x is the obstacle.
    const auto missing = pathObstacle(folder.file("x/../g.svg"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->kind, PathObstacle::missingFolder);
    EXPECT_EQ(missing->folder, base + "/x");
    const auto notAFolder = pathObstacle(folder.file("file/g.svg"));
    ASSERT_TRUE(notAFolder);
    EXPECT_EQ(notAFolder->kind, PathObstacle::notAFolder);
    EXPECT_EQ(notAFolder->folder, base + "/file");
    // No g.svg exists here either: a missing file is no obstacle as long as its folder is there.
    EXPECT_FALSE(pathObstacle(folder.file("./g.svg")));
    EXPECT_FALSE(pathObstacle("g.svg"));
}

TEST(IsWriteProtected, ByItsModeForAnyUser)
{
    const ScratchFolder folder;
    const std::string file = folder.write("f.txt", "");
    EXPECT_FALSE(isWriteProtected(file));
    // Mode 0444 has no write bit for anyone, so the answer can come from the mode even where root
    // could write.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    EXPECT_TRUE(isWriteProtected(file));
    EXPECT_FALSE(isWriteProtected(folder.file("missing.txt")));
}

}  // namespace
}  // namespace decayfit
