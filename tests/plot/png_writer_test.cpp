#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <ostream>
#include <random>
#include <string>

#include "plot/png_writer.h"

using namespace decayfit;

namespace {

// Noise with plain stripes and blocks, so that the deflate data hold both
// literals and long matches.
QImage testImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(static_cast<unsigned>(width * 7919 + height));
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = (y / 5) % 3 == 0 ? qRgb(255, 255, 255)
                : (x / 9) % 2 == 0
                ? qRgb(31, 119, static_cast<int>(y % 256))
                : qRgb(static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                       static_cast<int>(random() % 256));
    }
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(2000);
    return image;
}

struct SizeCase {
    const char* name;
    int width;
    int height;
};

void PrintTo(const SizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class PngWriterSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PngWriterSizes, DecodesToTheSamePixels)
{
    const QImage image = testImage(GetParam().width, GetParam().height);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writePng(image, buffer));

    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(buffer.data(), "PNG"));
    EXPECT_EQ(decoded.size(), image.size());
    EXPECT_EQ(decoded.dotsPerMeterX(), 3780);
    EXPECT_EQ(decoded.dotsPerMeterY(), 2000);
    EXPECT_TRUE(decoded.convertToFormat(QImage::Format_RGB32) == image);
}

// From one pixel up: odd sizes, a tall narrow and a wide short picture, and
// the chart's own size.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PngWriterSizes,
    ::testing::Values(SizeCase{"one_pixel", 1, 1}, SizeCase{"below_one_band", 7, 31},
                      SizeCase{"one_band", 13, 32}, SizeCase{"just_over_one_band", 13, 33},
                      SizeCase{"uneven_bands", 333, 257}, SizeCase{"chart", 1200, 800},
                      SizeCase{"tall", 1, 1000}, SizeCase{"wide", 5000, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PngWriter, RefusesImagesThatAreNotRgb32)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_FALSE(writePng(testImage(4, 4).convertToFormat(QImage::Format_ARGB32), buffer));
    EXPECT_FALSE(writePng(QImage(), buffer));
    EXPECT_TRUE(buffer.data().isEmpty());
}

// A device that takes `capacity` bytes and fails every write after that.
class FullDevice : public QIODevice {
public:
    explicit FullDevice(qint64 capacity) : capacity_(capacity) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 size) override
    {
        if (written_ + size > capacity_)
            return -1;
        written_ += size;
        return size;
    }

private:
    qint64 capacity_;
    qint64 written_ = 0;
};

qint64 pngSize(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    return writePng(image, buffer) ? buffer.size() : -1;
}

TEST(PngWriter, SucceedsOnADeviceJustLargeEnough)
{
    const QImage image = testImage(300, 200);
    FullDevice device(pngSize(image));
    EXPECT_TRUE(writePng(image, device));
}

// How many bytes the device takes: counted from the start, or (negative) from the end.
class PngWriterFullDevice : public ::testing::TestWithParam<qint64> {};

TEST_P(PngWriterFullDevice, ReportsTheFailedWrite)
{
    const QImage image = testImage(300, 200);
    const qint64 size = pngSize(image);
    ASSERT_GT(size, 1000);
    FullDevice device(GetParam() >= 0 ? GetParam() : size + GetParam());
    EXPECT_FALSE(writePng(image, device));
}

// In the signature, in the header chunk, in the picture data, in the end chunk.
INSTANTIATE_TEST_SUITE_P(Capacities, PngWriterFullDevice, ::testing::Values(0, 5, 20, 1000, -4),
                         [](const auto& info) {
                             return info.param < 0 ? "all_but_" + std::to_string(-info.param)
                                                   : "after_" + std::to_string(info.param);
                         });

}  // namespace
