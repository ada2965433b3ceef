// Input from a pipe whose writer keeps it open: the samples and the look for
// items after them come from what has arrived, never from a read that would wait.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <ostream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "runtime/file_streams.h"
#include "runtime/input_channel.h"
#include "tests/support/memory_streams.h"

namespace decayfit {
namespace {

using Pairs = std::vector<std::pair<float, float>>;
const Pairs twoPairs{{0.0F, 100.0F}, {10.0F, 50.0F}};

// The count, then that many pairs.
Pairs readPairs(InputChannel& channel)
{
    Pairs pairs;
    const int count = channel.readInteger16();
    for (int k = 0; k < count; ++k) {
        float x = 0;
        float y = 0;
        channel.readSingles(x, y);
        pairs.emplace_back(x, y);
    }
    return pairs;
}

struct OpenEndCase {
    const char* name;
    std::string bytes;  // what the writer has written so far
    bool more;          // whether items follow the second pair in them
};

void PrintTo(const OpenEndCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenEnd : public ::testing::TestWithParam<OpenEndCase> {};

TEST_P(OpenEnd, APipeThatHandsOverEverythingAtOnceIsNotReadPastIt)
{
    int waits = 0;
    InputChannel channel(
        std::make_unique<testing::OpenPipeSource>(GetParam().bytes, std::string::npos, waits),
        "стандартный ввод");
    EXPECT_EQ(readPairs(channel), twoPairs);
    EXPECT_EQ(channel.hasMoreItems(), GetParam().more);
    EXPECT_EQ(waits, 0);
}

TEST_P(OpenEnd, APipeThatHandsOverByteByByteIsReadOnlyToTheLastItemsEnd)
{
    int waits = 0;
    InputChannel channel(std::make_unique<testing::OpenPipeSource>(GetParam().bytes, 1, waits),
                         "стандартный ввод");
    EXPECT_EQ(readPairs(channel), twoPairs);
    // Nothing behind the second pair's last byte has been read yet.
    EXPECT_FALSE(channel.hasMoreItems());
    EXPECT_EQ(waits, 0);
}

TEST_P(OpenEnd, AFileIsReadOnToTell)
{
    InputChannel channel = testing::inputFromBytes("input_ba.txt", GetParam().bytes, 1);
    EXPECT_EQ(readPairs(channel), twoPairs);
    EXPECT_EQ(channel.hasMoreItems(), GetParam().more);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, OpenEnd,
    ::testing::Values(OpenEndCase{"line_end", "2\n0 100\n10 50\n", false},
                      OpenEndCase{"crlf", "2\r\n0,100\r\n10,50\r\n", false},
                      OpenEndCase{"trailing_blank", "2\n0 100\n10 50 ", false},
                      OpenEndCase{"trailing_comma", "2,0,100,10,50,", false},
                      OpenEndCase{"comma_between_blanks", "2 0 100 10 50 , ", false},
                      OpenEndCase{"another_pair", "2\n0 100\n10 50\n30 25\n", true},
                      OpenEndCase{"decimal_comma", "2\n0 100\n10 50,5\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard input as the program opens it, on a real pipe left open. The read
// end does not block, so that a read past what was written fails at once
// instead of waiting.
class StandardInputPipe : public ::testing::Test {
protected:
    void SetUp() override
    {
        int ends[2] = {-1, -1};
        ASSERT_EQ(::pipe(ends), 0);
        writeEnd_ = ends[1];
        savedInput_ = ::dup(STDIN_FILENO);
        ASSERT_GE(savedInput_, 0);
        ASSERT_EQ(::dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
        ::close(ends[0]);
        ASSERT_EQ(::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK), 0);
    }

    void TearDown() override
    {
        if (savedInput_ >= 0) {
            ::dup2(savedInput_, STDIN_FILENO);
            ::close(savedInput_);
        }
        if (writeEnd_ >= 0)
            ::close(writeEnd_);
    }

    void write(const std::string& bytes)
    {
        ASSERT_EQ(::write(writeEnd_, bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    int writeEnd_ = -1;
    int savedInput_ = -1;
};

TEST_F(StandardInputPipe, ItemsThatHaveArrivedAreToldWithoutAWaitForMore)
{
    write("2\n0 100\n10 50\n30 25\n");
    InputChannel channel(openStandardInput(), "стандартный ввод");
    EXPECT_EQ(readPairs(channel), twoPairs);
    EXPECT_TRUE(channel.hasMoreItems());
}

TEST_F(StandardInputPipe, NothingAfterTheLastPairIsToldWithoutAWaitForMore)
{
    write("2\n0 100\n10 50\n");
    InputChannel channel(openStandardInput(), "стандартный ввод");
    EXPECT_EQ(readPairs(channel), twoPairs);
    EXPECT_FALSE(channel.hasMoreItems());
}

}  // namespace
}  // namespace decayfit
