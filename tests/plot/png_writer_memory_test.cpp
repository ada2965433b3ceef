// A PNG whose compression memory cannot be had: an out-of-memory error, not
// a failed device. A program of its own, since it replaces operator new: while a test
// asks, every allocation from `refusedFrom` bytes up fails, on every thread.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>

#include "plot/png_writer.h"

namespace {

std::atomic<std::size_t> refusedFrom{0};  // 0: nothing is refused

}  // namespace

void* operator new(std::size_t size)
{
    const std::size_t limit = refusedFrom.load();
    if (limit != 0 && size >= limit)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// Out of line: inlined where a test object is deleted, the free() would meet a
// pointer that GCC (14) takes for the library's operator new's, and warn
// (-Wmismatched-new-delete), though the operator new above is malloc's.
[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace {

using decayfit::writePng;

// What writePng gave: its result, or nothing when it threw std::bad_alloc.
std::optional<bool> writeRefusing(std::size_t from, const QImage& image, QBuffer& buffer)
{
    refusedFrom = from;
    std::optional<bool> result;
    try {
        result = writePng(image, buffer);
    } catch (const std::bad_alloc&) {
    }
    refusedFrom = 0;
    return result;
}

QImage chartSizedImage()
{
    QImage image(1200, 800, QImage::Format_RGB32);
    image.fill(qRgb(31, 119, 180));
    return image;
}

TEST(PngWriterMemory, CompressionWithoutMemoryIsAnOutOfMemoryError)
{
    const QImage image = chartSizedImage();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // zlib's window and tables take 64 KiB and more; the little else stays.
    EXPECT_EQ(writeRefusing(64 * 1024, image, buffer), std::nullopt);
    // What reached the device before is no picture.
    QImage decoded;
    EXPECT_FALSE(decoded.loadFromData(buffer.data(), "PNG"));
}

TEST(PngWriterMemory, WithMemoryTheSameImageIsWritten)
{
    const QImage image = chartSizedImage();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_EQ(writeRefusing(0, image, buffer), std::optional<bool>(true));
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(buffer.data(), "PNG"));
    EXPECT_TRUE(decoded.convertToFormat(QImage::Format_RGB32) == image);
}

}  // namespace
