// The picture of a batch: its size and pages for 200 files, its marks where
// the axis puts each file's T, and its file written with the graphs, all or
// none.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <string>
#include <vector>

#include "plot/offscreen_application.h"
#include "plot/plot_files.h"
#include "plot/summary_chart.h"
#include "tests/plot/plot_test_support.h"

using namespace decayfit;

namespace {

// `count` files around 13.1 with sigma 0.15, one of them far off; `failed`
// files listed below.
SummaryPlot classPicture(std::size_t count, std::size_t failed = 2)
{
    SummaryPlot plot;
    plot.title = "Класс";
    plot.timeUnit = "мин";
    plot.panels.push_back({"T", 13.1, 0.1, 12.0, 14.2});
    for (std::size_t k = 0; k < count; ++k) {
        SummaryPlot::Row row;
        row.label = "s" + std::to_string(k) + ".txt";
        const double t = k == 3 ? 786.0 : 13.1 + 0.2 * std::sin(static_cast<double>(k));
        const double z = (t - 13.1) / std::hypot(0.15, 0.1);
        row.marks.push_back({t, 0.15, z, std::to_string(t) + " ± 0.15"});
        row.off = std::fabs(z) > 3.0;
        row.warned = k % 7 == 0;
        row.zText = std::to_string(z);
        plot.rows.push_back(row);
    }
    for (std::size_t k = 0; k < failed; ++k)
        plot.failed.push_back("Ошибка 62: чтение за концом файла «f" + std::to_string(k) + ".txt»");
    return plot;
}

class SummaryChartTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(application_.error()); }
    std::string path(const char* name) const
    {
        return folder_.filePath(QString::fromUtf8(name)).toStdString();
    }
    OffscreenApplication application_;
    QTemporaryDir folder_;
};

TEST_F(SummaryChartTest, IsAsTallAsItsRowsAndCutIntoPagesOfThem)
{
    const SummaryPlot small = classPicture(10, 0);
    const SummaryPlot large = classPicture(200);
    const SummaryChart one(small);
    const SummaryChart many(large);
    // A row a file, and a line for the heading of the failed and each of them.
    EXPECT_EQ(many.height() - one.height(), (200 + 3 - 10) * SummaryChart::rowHeight);
    EXPECT_EQ(one.pageCount(one.height()), 1);
    // Pages of 1600 pixels hold some 70 rows below the heading.
    const int pages = many.pageCount(1600);
    EXPECT_GE(pages, 3);
    EXPECT_LE(pages, 4);
    EXPECT_EQ(many.pageCount(many.height()), 1);
}

TEST_F(SummaryChartTest, DrawsEachMarkWhereTheAxisPutsItsValue)
{
    const SummaryPlot plot = classPicture(20);
    const SummaryChart chart(plot);
    QImage image(SummaryChart::width, chart.height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        chart.paint(painter);
    }
    // Where the mark of row k is: the mark's colour at the middle of its row.
    const auto markAt = [&](std::size_t k, double x) {
        const int y =
            124 + SummaryChart::rowHeight * static_cast<int>(k) + SummaryChart::rowHeight / 2;
        return QColor(image.pixel(static_cast<int>(std::lround(x)), y));
    };
    // The axis runs from 12.0 to 14.2 between the panel's ends; find them as
    // the two black frame lines on the row of the first file.
    const int y = 124 + SummaryChart::rowHeight / 2;
    std::vector<int> frame;
    for (int x = 0; x < image.width(); ++x)
        if (QColor(image.pixel(x, y)) == QColor(Qt::black))
            frame.push_back(x);
    ASSERT_GE(frame.size(), 2U);
    const double left = frame.front();
    const double right = frame.back();
    for (std::size_t k = 0; k < plot.rows.size(); ++k) {
        if (k == 3)
            continue;  // beyond the axis
        const double v = *plot.rows[k].marks[0].value;
        const double x = left + (v - 12.0) / 2.2 * (right - left);
        EXPECT_EQ(markAt(k, x), plot.rows[k].off ? SummaryChart::offColor : SummaryChart::markColor)
            << "row " << k;
    }
}

TEST_F(SummaryChartTest, PdfGetsPagesAndPngOneTallPicture)
{
    const SummaryPlot plot = classPicture(200);
    PlotRequest request;
    request.summary = &plot;
    request.summaryPath = path("class.pdf");
    ASSERT_EQ(writePlotFiles(request), std::nullopt);
    const auto pdf = plottest::readFile(request.summaryPath);
    ASSERT_TRUE(pdf);
    const QRegularExpression page(QStringLiteral(R"(/Type\s*/Page[^s])"));
    EXPECT_GE(QString::fromLatin1(QByteArray::fromStdString(*pdf)).count(page), 3);

    request.summaryPath = path("class.png");
    ASSERT_EQ(writePlotFiles(request), std::nullopt);
    const QImage png(QString::fromStdString(request.summaryPath));
    EXPECT_EQ(png.width(), SummaryChart::width);
    EXPECT_EQ(png.height(), SummaryChart(plot).height());
}

TEST_F(SummaryChartTest, ASummaryThatCannotBeDrawnLeavesTheGraphsUnwritten)
{
    // More rows than one PNG holds: refused, and the graph beside it is not put in place.
    const SummaryPlot plot = classPicture(2000);
    const DecayPlot graph = plottest::decayingPlot("a.txt", 10);
    const std::string graphFile = path("g.png");
    PlotRequest request;
    request.plots = {&graph, 1};
    request.path = graphFile;
    request.files = {&graphFile, 1};
    request.summary = &plot;
    request.summaryPath = path("class.png");
    const auto failure = writePlotFiles(request);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("«" + request.summaryPath + "»"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("в .pdf он разбивается на страницы"), std::string::npos) << *failure;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(graphFile)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(request.summaryPath)));
    // The same graphs with a summary that fits are both written.
    const SummaryPlot fits = classPicture(20);
    request.summary = &fits;
    ASSERT_EQ(writePlotFiles(request), std::nullopt);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(graphFile)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(request.summaryPath)));
}

}  // namespace
