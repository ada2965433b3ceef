// Drawing while an OffscreenApplication lives: Qt's thread pool has its few
// threads before anything is drawn, and neither a chart nor its PNG starts
// another, so that no drawing can wait for a thread that failed to start.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <filesystem>
#include <iterator>

#include "plot/decay_chart.h"
#include "plot/drawing_threads.h"
#include "plot/offscreen_application.h"
#include "plot/png_writer.h"
#include "tests/plot/plot_test_support.h"

using namespace decayfit;

namespace {

std::ptrdiff_t threadsOfProcess()
{
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                         std::filesystem::directory_iterator());
}

TEST(DrawingThreads, AChartAndItsPngStartNoThread)
{
    OffscreenApplication application;
    ASSERT_FALSE(application.error());
    const std::ptrdiff_t before = threadsOfProcess();
    EXPECT_GE(before, 1 + DrawingThreads::count);

    // Many samples and the whole picture: large fills that Qt cuts into pieces.
    QImage image(DecayChart::size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        DecayChart chart(
            plottest::decayingPlot("many.txt", 32767, 0.05, true, 3200.0, 83.0, 0.025));
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        chart.render(painter, QRectF(image.rect()));
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writePng(image, buffer));
    EXPECT_EQ(threadsOfProcess(), before);
}

}  // namespace
