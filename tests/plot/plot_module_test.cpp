// The plot module as the command line uses it: loaded with dlopen into a
// process that links Qt Core at most and exports the core, and called through
// its PlotModule.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plot/plot_file_names.h"
#include "plot/plot_module.h"
#include "tests/plot/plot_test_support.h"

using namespace decayfit;

namespace {

const PlotModule* loadPlotModule()
{
    // Left loaded: a process that drew once may draw again.
    void* module = dlopen(DECAYFIT_PLOT_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        ADD_FAILURE() << dlerror();
        return nullptr;
    }
    using Factory = const PlotModule& (*)();
    void* factory = dlsym(module, plotModuleSymbol);
    if (factory == nullptr) {
        ADD_FAILURE() << dlerror();
        return nullptr;
    }
    return &reinterpret_cast<Factory>(factory)();
}

// What the module said: nothing when every file was written.
std::optional<std::string> writePlots(const std::vector<DecayPlot>& plots, const std::string& path)
{
    const PlotModule* module = loadPlotModule();
    if (module == nullptr)
        return "no module";
    std::vector<std::string> files;
    const std::size_t count = plotFormatOf(path) == PlotFormat::pdf ? 1 : plots.size();
    for (std::size_t k = 0; k < count; ++k)
        files.push_back(plotFilePath(path, k, plots.size()));
    return module->writePlots(plots, path, files);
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
    const auto failure = writePlots(plots_, path("out.png"));
    ASSERT_EQ(failure, std::nullopt) << *failure;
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
    const auto failure = writePlots(plots_, path("out.pdf"));
    ASSERT_EQ(failure, std::nullopt) << *failure;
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
    const auto failure = writePlots(plots_, path("out.png"));
    ASSERT_NE(failure, std::nullopt);
    EXPECT_NE(failure->find("«" + path("out.png") + "»"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("приложение Qt без окон"), std::string::npos) << *failure;
    EXPECT_TRUE(QDir(QString::fromStdString(folder_.path().toStdString())).isEmpty());
    EXPECT_EQ(QCoreApplication::instance(), &application);
}

TEST_F(PlotModuleTest, DrawsTwiceInOneProcess)
{
    ASSERT_EQ(writePlots(plots_, path("first.svg")), std::nullopt);
    ASSERT_EQ(writePlots(plots_, path("second.png")), std::nullopt);
    expectChartPng(path("second-2.png"));
}

// No display, and a platform named that would need one: the plots need none,
// and the setting is there again afterwards for whatever the process starts.
TEST_F(PlotModuleTest, DrawsWhateverPlatformTheUserNamed)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    const auto failure = writePlots({plots_[0]}, path("out.png"));
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb");
    qunsetenv("QT_QPA_PLATFORM");
    ASSERT_EQ(failure, std::nullopt) << *failure;
    expectChartPng(path("out.png"));
}

// A failure comes back whole, whatever its length, and the module holds no
// state from it: the next call draws.
TEST_F(PlotModuleTest, GivesTheWholeMessageOfAFailure)
{
    const std::string file = path((std::string(300, 'x') + "-график.jpg").c_str());
    const auto failure = writePlots(plots_, file);
    ASSERT_NE(failure, std::nullopt);
    EXPECT_NE(failure->find("«" + file + "»"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("неизвестный формат «.jpg»"), std::string::npos) << *failure;
    ASSERT_EQ(writePlots(plots_, path("after.svg")), std::nullopt);
}

}  // namespace
