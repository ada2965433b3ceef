// Where the window's copies in one folder meet: the socket's name, a later
// start answered, refused or kept waiting, and the listener's own socket.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "runtime/running_copy_socket.h"
#include "tests/support/scratch_folder.h"

namespace {

using decayfit::askRunningCopyToFront;
using decayfit::RunningCopyListener;
using decayfit::RunningCopyQuestion;
using decayfit::runningCopySocketPath;
using decayfit::testing::ScratchFolder;
using State = RunningCopyQuestion::State;
using namespace std::chrono_literals;

constexpr uid_t someUser = 1000;

// --------------------------------------------------------------------------
// The name

struct NameCase {
    const char* name;
    const char* one;
    const char* other;
    uid_t otherUser;
    bool same;
};

class SocketName : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root_.path() / "a" / "b");
        std::filesystem::create_directories(root_.path() / "c");
        std::filesystem::create_directory_symlink(root_.path() / "a" / "b", root_.path() / "link");
    }
    std::string path(const char* relative) const { return root_.file(relative); }

    ScratchFolder root_;
};

TEST_P(SocketName, SameForEveryPathToTheFolderOfOneUser)
{
    const NameCase& c = GetParam();
    const std::string runtime = root_.file("runtime");
    const std::string first = runningCopySocketPath(runtime, path(c.one), someUser);
    const std::string second = runningCopySocketPath(runtime, path(c.other), c.otherUser);
    EXPECT_EQ(first == second, c.same) << first << "\n" << second;
    // In the runtime folder, within what a Unix socket's path takes.
    EXPECT_EQ(first.rfind(runtime + "/decayfit-", 0), 0U) << first;
    EXPECT_EQ(first.size(), runtime.size() + 1 + 9 + 32) << first;
    EXPECT_LT(first.size(), sizeof(sockaddr_un::sun_path));
}

const NameCase nameCases[] = {
    {"TheSamePath", "a/b", "a/b", someUser, true},
    {"ThroughALink", "a/b", "link", someUser, true},
    {"WithDots", "a/b", "c/../a/./b", someUser, true},
    {"WithASlashAtTheEnd", "a/b", "a/b/", someUser, true},
    {"AnotherFolder", "a/b", "c", someUser, false},
    {"TheFolderAbove", "a/b", "a", someUser, false},
    {"AnotherUser", "a/b", "a/b", someUser + 1, false},
    {"AFolderNotThere", "a/b", "a/b/gone", someUser, false},
    {"AFolderNotThereWithDots", "a/b/gone", "a/b/x/../gone", someUser, true},
};

INSTANTIATE_TEST_SUITE_P(Folders, SocketName, ::testing::ValuesIn(nameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SocketNameRule, IsTheOneEveryCopySharesAcrossVersions)
{
    // SHA-256 of "/", a zero byte and "1000", its first 32 hex digits: a
    // copy started before an update of the program is still found.
    EXPECT_EQ(runningCopySocketPath("/run/user/1000", "/", 1000),
              "/run/user/1000/decayfit-ae7c809d5ee54c7794b8a56acfd2b830");
    EXPECT_EQ(runningCopySocketPath("/run/user/1000/", "/", 1000),
              runningCopySocketPath("/run/user/1000", "/", 1000));
}

// --------------------------------------------------------------------------
// A later start's question

// The copy holding the folder takes the next question and, if `answer`,
// answers it; the question's state once whole or refused.
State serveOne(RunningCopyListener& listener, bool answer)
{
    pollfd waiting{listener.descriptor(), POLLIN, 0};
    if (::poll(&waiting, 1, 10000) != 1)
        return State::incomplete;
    const auto question = listener.nextQuestion();
    if (!question)
        return State::incomplete;
    State state = State::incomplete;
    while (state == State::incomplete) {
        pollfd asked{question->descriptor(), POLLIN, 0};
        if (::poll(&asked, 1, 10000) != 1)
            return State::incomplete;
        state = question->read();
    }
    if (state == State::toFront && answer)
        question->answer();
    return state;
}

// A socket bound at `path` whose process has gone: nobody listens.
void leaveSocketAt(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int left = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(left, 0);
    ASSERT_EQ(::bind(left, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(left);
}

struct AskCase {
    const char* name;
    // Makes what is at the socket's path; the listener it returns, if any,
    // stays for the question.
    std::function<std::unique_ptr<RunningCopyListener>(const std::string& path)> place;
    // Whether the copy takes the question (on a thread of its own), and
    // answers it.
    bool serves;
    bool answers;
    bool answered;
    // Nobody takes the question: the start gives up only after the wait.
    bool waitsInFull;
};

class LaterStart : public ::testing::TestWithParam<AskCase> {
protected:
    ScratchFolder folder_;
};

constexpr auto shortWait = 300ms;
// For a copy that does take the question: long enough for its thread to be
// scheduled on a loaded machine, never waited out where it works.
constexpr auto servedWait = 10s;

TEST_P(LaterStart, IsAnsweredOnlyByACopyThatBringsItsWindowForward)
{
    const AskCase& c = GetParam();
    const std::string path = folder_.file("decayfit-socket");
    const auto listener = c.place(path);
    std::future<State> served;
    if (c.serves)
        served = std::async(std::launch::async, serveOne, std::ref(*listener), c.answers);
    const auto wait = c.serves ? std::chrono::milliseconds(servedWait) : shortWait;
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(askRunningCopyToFront(path, wait), c.answered);
    const auto waited = std::chrono::steady_clock::now() - asked;
    if (c.serves) {
        EXPECT_EQ(served.get(), State::toFront) << "the question the copy heard";
        // The answer, or the hang-up, ended the wait; not the time.
        EXPECT_LT(waited, wait);
    }
    if (c.waitsInFull) {
        EXPECT_GE(waited, shortWait);
    }
}

std::unique_ptr<RunningCopyListener> nothing(const std::string&)
{
    return nullptr;
}

std::unique_ptr<RunningCopyListener> listening(const std::string& path)
{
    auto listener = std::make_unique<RunningCopyListener>(path);
    EXPECT_TRUE(listener->isListening());
    return listener;
}

const AskCase askCases[] = {
    {"NoCopyRuns", nothing, false, false, false, false},
    {"ASocketLeftByACopyThatEnded",
     [](const std::string& path) {
         leaveSocketAt(path);
         return nothing(path);
     },
     false, false, false, false},
    {"AFileThatIsNoSocket",
     [](const std::string& path) {
         std::ofstream(path) << "front\n";
         return nothing(path);
     },
     false, false, false, false},
    {"TheCopyAnswers", listening, true, true, true, false},
    // A stopped copy: the system queues the question, nobody takes it.
    {"TheCopyDoesNotAnswerInTime", listening, false, false, false, true},
    {"TheCopyHangsUpWithoutAnAnswer", listening, true, false, false, false},
};

INSTANTIATE_TEST_SUITE_P(AtTheSocket, LaterStart, ::testing::ValuesIn(askCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --------------------------------------------------------------------------
// What the listener reads

struct QuestionCase {
    const char* name;
    const char* sent;
    bool closed;
    State state;
};

class QuestionRead : public ::testing::TestWithParam<QuestionCase> {};

TEST_P(QuestionRead, TakesTheOneLineAndNothingElse)
{
    const QuestionCase& c = GetParam();
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    RunningCopyQuestion question(ends[0]);
    const std::string sent = c.sent;
    ASSERT_EQ(::write(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    if (c.closed)
        ::close(ends[1]);
    EXPECT_EQ(question.read(), c.state);
    if (!c.closed)
        ::close(ends[1]);
}

const QuestionCase questionCases[] = {
    {"TheQuestion", "front\n", false, State::toFront},
    {"NotYetWhole", "fro", false, State::incomplete},
    {"AnotherLine", "back\n", false, State::refused},
    {"ALongerLine", "frontal\n", false, State::refused},
    {"NoLineEnd", "front and more", false, State::refused},
    {"TheStarterGone", "fro", true, State::refused},
    {"NothingAndGone", "", true, State::refused},
};

INSTANTIATE_TEST_SUITE_P(Bytes, QuestionRead, ::testing::ValuesIn(questionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QuestionAnswer, ToAStarterThatHasGoneIsNoError)
{
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    RunningCopyQuestion question(ends[0]);
    ::close(ends[1]);
    // Without care, SIGPIPE would end the window here.
    question.answer();
    EXPECT_EQ(question.read(), State::refused);
}

// --------------------------------------------------------------------------
// The listener's socket

TEST(Listener, ReplacesASocketLeftBehindAndAnswersThere)
{
    ScratchFolder folder;
    const std::string path = folder.file("decayfit-socket");
    leaveSocketAt(path);
    ASSERT_FALSE(askRunningCopyToFront(path, shortWait));
    RunningCopyListener listener(path);
    ASSERT_TRUE(listener.isListening());
    auto served = std::async(std::launch::async, serveOne, std::ref(listener), true);
    EXPECT_TRUE(askRunningCopyToFront(path, 10s));
    EXPECT_EQ(served.get(), State::toFront);
    // Nothing made aside is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(Listener, SocketIsTheUsersAloneAndGoesWithTheListener)
{
    ScratchFolder folder;
    const std::string path = folder.file("decayfit-socket");
    {
        const RunningCopyListener listener(path);
        ASSERT_TRUE(listener.isListening());
        struct stat status {};
        ASSERT_EQ(::lstat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700U);
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
}

TEST(Listener, NoQuestionWaitingIsNoQuestion)
{
    ScratchFolder folder;
    RunningCopyListener listener(folder.file("decayfit-socket"));
    ASSERT_TRUE(listener.isListening());
    EXPECT_EQ(listener.nextQuestion(), nullptr);
}

TEST(Listener, APathASocketCannotTakeIsNotListenedAt)
{
    ScratchFolder folder;
    const std::string tooLong = folder.file(std::string(sizeof(sockaddr_un::sun_path), 's'));
    const RunningCopyListener listener(tooLong);
    EXPECT_FALSE(listener.isListening());
    EXPECT_EQ(listener.descriptor(), -1);
    EXPECT_FALSE(askRunningCopyToFront(tooLong, shortWait));
}

}  // namespace
