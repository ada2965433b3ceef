// The program's own temporaries: their names, their removal by the next run
// once their maker has ended (and never of anyone else's file), and their
// removal when a signal stops the program.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/temporary_files.h"
#include "tests/support/scratch_folder.h"

namespace decayfit {
namespace {

using testing::ScratchFolder;

std::set<std::string> entries(const ScratchFolder& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// A process number that no process has now: a child's, after its end.
pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(TemporaryFiles, NamesAreShortOfThePatternAndEachItsOwn)
{
    const std::string first = temporaryPathIn("", "new");
    const std::string second = temporaryPathIn("", "new");
    EXPECT_NE(first, second);
    EXPECT_TRUE(isTemporaryName(first)) << first;
    EXPECT_TRUE(isTemporaryName(temporaryPathIn("", "old")));
    EXPECT_LT(first.size(), 64U);
    EXPECT_EQ(temporaryPathIn("some/folder/", "new").rfind("some/folder/.decayfit-", 0), 0U);
    for (const char* other : {".decayfit-12-34-abcdefgh.txt", ".decayfit-12-34-ABCDEFGH.new",
                              ".decayfit-x-34-abcdefgh.new", "decayfit-12-34-abcdefgh.new",
                              ".r.txt.new-abcdefgh", ".decayfit-12-34-abcdefgh.new~"})
        EXPECT_FALSE(isTemporaryName(other)) << other;
}

TEST(TemporaryFiles, ThoseOfAnEndedProcessGoAndNothingElse)
{
    const ScratchFolder folder;
    const std::string ended = std::to_string(endedProcess());
    const std::string left = ".decayfit-" + ended + "-1-abcdefgh.new";
    const std::string keptOld = ".decayfit-" + ended + "-1-abcdefgh.old";
    folder.write(left, "left by a killed run");
    // An old file kept as a hard link goes; one moved aside with no other
    // name may be the user's only copy, and stays.
    folder.write("kept.txt", "the user's, still in place");
    std::filesystem::create_hard_link(folder.path() / "kept.txt", folder.path() / keptOld);
    const std::string movedAside = ".decayfit-" + ended + "-1-movedasi.old";
    folder.write(movedAside, "an old file moved aside by a killed run");
    // This process's own, another's still running, and the user's files.
    const std::string own = temporaryPathIn(folder.path().string() + "/", "new");
    folder.write(std::filesystem::path(own).filename().string(), "being written");
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t running = ::fork();
    if (running == 0) {
        const std::string name = temporaryPathIn("", "new");
        ::write(channel[1], name.data(), name.size());
        ::pause();
        ::_exit(0);
    }
    ::close(channel[1]);
    char name[256] = {};
    ASSERT_GT(::read(channel[0], name, sizeof name - 1), 0);
    ::close(channel[0]);
    folder.write(name, "another copy's, being written");
    // The same number of a process that started at another time: a later one.
    folder.write(".decayfit-" + std::to_string(running) + "-1-abcdefgh.new", "pid reused");
    folder.write("r.txt", "the user's");
    folder.write(".decayfit-" + ended + "-1-abcdefgh.txt", "not of the pattern");
    std::filesystem::create_directory(folder.path() / (".decayfit-" + ended + "-1-folder00.new"));
    std::filesystem::create_symlink("r.txt",
                                    folder.path() / (".decayfit-" + ended + "-1-symlink0.new"));
    std::set<std::string> expected = entries(folder);
    expected.erase(left);
    expected.erase(keptOld);
    expected.erase(".decayfit-" + std::to_string(running) + "-1-abcdefgh.new");

    removeLeftTemporaries(folder.path().string() + "/");
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    EXPECT_EQ(entries(folder), expected);
}

// Runs `child` in a forked process and returns its wait status.
template <typename Child>
int statusOf(Child child)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        child();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

struct SignalCase {
    const char* name;
    int signal;
    bool ignoredBefore;  // as under nohup: the signal stays ignored
};

class RemovedOnSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(RemovedOnSignalTest, RemovesWhatIsRegisteredAndEndsAsTheSignalWould)
{
    const SignalCase& c = GetParam();
    const ScratchFolder folder;
    const std::string registered = folder.write("registered", "temporary");
    const std::string forgotten = folder.write("forgotten", "put in place");
    const int status = statusOf([&] {
        if (c.ignoredBefore)
            std::signal(c.signal, SIG_IGN);
        RemovedOnSignal removal(registered);
        RemovedOnSignal done(forgotten);
        done.forget();
        ::raise(c.signal);
    });
    if (c.ignoredBefore) {
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(entries(folder), (std::set<std::string>{"forgotten", "registered"}));
    } else {
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), c.signal);
        EXPECT_EQ(entries(folder), std::set<std::string>{"forgotten"});
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, RemovedOnSignalTest,
                         ::testing::Values(SignalCase{"term", SIGTERM, false},
                                           SignalCase{"hangup", SIGHUP, false},
                                           SignalCase{"interrupt", SIGINT, false},
                                           SignalCase{"abort", SIGABRT, false},
                                           SignalCase{"hangup_under_nohup", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RemovedOnSignal, ASignalWhileRemovalIsHeldOffWaitsForTheEndOfTheStep)
{
    // The rename of a temporary and the end of its removal are one step: a
    // signal that comes in between must not remove the file just put in place.
    const ScratchFolder folder;
    const std::string temporary = folder.write("temporary", "new");
    const std::string target = folder.file("target");
    const int status = statusOf([&] {
        RemovedOnSignal removal(temporary);
        withoutSignalRemoval([&] {
            ::raise(SIGTERM);
            ::rename(temporary.c_str(), target.c_str());
            removal.forget();
        });
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(entries(folder), std::set<std::string>{"target"});
}

}  // namespace
}  // namespace decayfit
