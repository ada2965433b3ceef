// The plot module as the command line uses it: loaded with dlopen into a
// process that links Qt Core at most, and called through its C entry point.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plot/decay_plot.h"
#include "tests/plot/plot_test_support.h"

using namespace decayfit;

namespace {

WritePlotsFunction loadWritePlots()
{
    // Left loaded: a process that drew once may draw again.
    void* module = dlopen(DECAYFIT_PLOT_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        ADD_FAILURE() << dlerror();
        return nullptr;
    }
    return reinterpret_cast<WritePlotsFunction>(dlsym(module, writePlotsSymbol));
}

struct Result {
    int status;
    std::string message;
};

Result writePlots(const std::vector<DecayPlot>& plots, const std::string& path,
                  std::size_t messageSize = 1024)
{
    const WritePlotsFunction write = loadWritePlots();
    if (write == nullptr)
        return {-1, "no module"};
    std::vector<char> message(messageSize + 1, 'x');
    const int status = write(plots.data(), plots.size(), path.c_str(), message.data(), messageSize);
    EXPECT_EQ(message[messageSize], 'x') << "written past the message buffer";
    return {status, messageSize > 0 ? std::string(message.data()) : std::string()};
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k)
        value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    return value;
}

// A PNG of the chart's size, read as far as its first and last chunk.
void expectChartPng(const std::string& path)
{
    const auto bytes = plottest::readFile(path);
    ASSERT_TRUE(bytes);
    ASSERT_GT(bytes->size(), 33U + 12U);
    EXPECT_EQ(bytes->substr(0, 8), std::string("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(bytes->substr(12, 4), "IHDR");
    EXPECT_EQ(bigEndian(*bytes, 16), 1200U);
    EXPECT_EQ(bigEndian(*bytes, 20), 800U);
    EXPECT_EQ(bytes->substr(bytes->size() - 8, 4), "IEND");
}

class PlotModuleTest : public ::testing::Test {
protected:
    std::string path(const char* name) const
    {
        return folder_.filePath(QString::fromUtf8(name)).toStdString();
    }

    QTemporaryDir folder_;
    std::vector<DecayPlot> plots_{plottest::decayingPlot("input_ba.txt", 25),
                                  plottest::decayingPlot("input_p.txt", 12)};
};

TEST_F(PlotModuleTest, DrawsInAProcessWithoutAQtApplication)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const Result result = writePlots(plots_, path("out.png"));
    ASSERT_EQ(result.status, 0) << result.message;
    EXPECT_EQ(result.message, "");
    expectChartPng(path("out-1.png"));
    expectChartPng(path("out-2.png"));
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

// The command line parses its arguments with a QCoreApplication, gone by then.
TEST_F(PlotModuleTest, DrawsAfterTheCallersCoreApplicationIsGone)
{
    {
        int argc = 1;
        char name[] = "decayfit";
        char* argv[] = {name, nullptr};
        QCoreApplication application(argc, argv);
        ASSERT_EQ(application.arguments().size(), 1);
    }
    const Result result = writePlots(plots_, path("out.pdf"));
    ASSERT_EQ(result.status, 0) << result.message;
    const auto bytes = plottest::readFile(path("out.pdf"));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->substr(0, 5), "%PDF-");
}

TEST_F(PlotModuleTest, RefusesWhileACoreApplicationLives)
{
    int argc = 1;
    char name[] = "decayfit";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const Result result = writePlots(plots_, path("out.png"));
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.message.find("«" + path("out.png") + "»"), std::string::npos)
        << result.message;
    EXPECT_NE(result.message.find("приложение Qt без окон"), std::string::npos) << result.message;
    EXPECT_TRUE(QDir(QString::fromStdString(folder_.path().toStdString())).isEmpty());
    EXPECT_EQ(QCoreApplication::instance(), &application);
}

TEST_F(PlotModuleTest, DrawsTwiceInOneProcess)
{
    ASSERT_EQ(writePlots(plots_, path("first.svg")).status, 0);
    ASSERT_EQ(writePlots(plots_, path("second.png")).status, 0);
    expectChartPng(path("second-2.png"));
}

// No display, and a platform named that would need one: the plots need none,
// and the setting is there again afterwards for whatever the process starts.
TEST_F(PlotModuleTest, DrawsWhateverPlatformTheUserNamed)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    const Result result = writePlots({plots_[0]}, path("out.png"));
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb");
    qunsetenv("QT_QPA_PLATFORM");
    ASSERT_EQ(result.status, 0) << result.message;
    expectChartPng(path("out.png"));
}

TEST_F(PlotModuleTest, RefusesAMissingPath)
{
    const WritePlotsFunction write = loadWritePlots();
    ASSERT_NE(write, nullptr);
    char message[256];
    EXPECT_NE(write(plots_.data(), plots_.size(), nullptr, message, sizeof message), 0);
    EXPECT_NE(std::string(message).find("Внутренняя ошибка"), std::string::npos);
    EXPECT_NE(write(nullptr, 1, path("out.png").c_str(), nullptr, 0), 0);
}

// A message buffer of any size gets the longest whole-character start of the
// message that fits, terminated.
TEST_F(PlotModuleTest, CutsTheMessageAtACharacterBoundary)
{
    const std::string file = path("график.jpg");
    const Result full = writePlots(plots_, file);
    ASSERT_NE(full.status, 0);
    ASSERT_NE(full.message.find("неизвестный формат «.jpg»"), std::string::npos) << full.message;
    for (std::size_t size = 0; size <= full.message.size() + 1; ++size) {
        const Result cut = writePlots(plots_, file, size);
        EXPECT_NE(cut.status, 0);
        std::size_t expected = std::min(full.message.size(), size == 0 ? 0 : size - 1);
        while (expected > 0 && expected < full.message.size()
               && (static_cast<unsigned char>(full.message[expected]) & 0xC0U) == 0x80U)
            --expected;
        EXPECT_EQ(cut.message, full.message.substr(0, expected)) << "buffer of " << size;
    }
}

}  // namespace
