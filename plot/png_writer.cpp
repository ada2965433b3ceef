#include "plot/png_writer.h"

#include <QIODevice>
#include <QImage>
#include <QThreadPool>
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <latch>
#include <new>
#include <span>
#include <string_view>
#include <vector>
#include <zlib.h>

#include "plot/drawing_threads.h"

namespace decayfit {

namespace {

// Chosen by measurement on 1200 x 800 charts of 32767 samples: no row filter
// and zlib's fastest level give the shortest time, at about 70 KB a file.
constexpr int deflateLevel = 1;
// One band for each drawing thread and one for the caller; the same number on
// every machine, so that a picture gives the same bytes everywhere.
constexpr int maxBands = DrawingThreads::count + 1;
constexpr int minRowsPerBand = 32;

constexpr std::array<unsigned char, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A zlib header for deflate with a 32 KiB window, marked "fastest".
constexpr std::array<unsigned char, 2> zlibHeader = {0x78, 0x01};

void putBigEndian(unsigned char* at, std::uint32_t value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

// One band of rows: filtered, deflated, and the Adler-32 of its filtered bytes.
struct Band {
    int firstRow = 0;
    int rows = 0;
    bool last = false;
    std::vector<unsigned char> deflated;
    uLong adler = 0;
    uLong size = 0;  // filtered bytes
    bool ok = false;
    bool outOfMemory = false;  // its buffers or zlib's state could not be had
};

// Rows as PNG wants them: filter type 0, then R, G, B of every pixel.
void deflateBand(const QImage& image, Band& band)
{
    const auto width = static_cast<std::size_t>(image.width());
    const std::size_t rowBytes = 1 + 3 * width;
    std::vector<unsigned char> raw(rowBytes * static_cast<std::size_t>(band.rows));
    unsigned char* out = raw.data();
    for (int y = band.firstRow; y < band.firstRow + band.rows; ++y) {
        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        *out++ = 0;
        for (std::size_t x = 0; x < width; ++x) {
            *out++ = static_cast<unsigned char>(qRed(pixels[x]));
            *out++ = static_cast<unsigned char>(qGreen(pixels[x]));
            *out++ = static_cast<unsigned char>(qBlue(pixels[x]));
        }
    }
    band.size = static_cast<uLong>(raw.size());
    band.adler = adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size()));

    // Raw deflate; every band but the last ends on a byte boundary (a sync
    // flush), so that the bands join into one stream.
    z_stream stream{};
    const int init =
        deflateInit2(&stream, deflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    if (init != Z_OK) {
        band.outOfMemory = init == Z_MEM_ERROR;
        return;
    }
    band.deflated.resize(deflateBound(&stream, band.size) + 16);
    stream.next_in = raw.data();
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = band.deflated.data();
    stream.avail_out = static_cast<uInt>(band.deflated.size());
    const int result = deflate(&stream, band.last ? Z_FINISH : Z_SYNC_FLUSH);
    const bool done = band.last ? result == Z_STREAM_END : (result == Z_OK && stream.avail_in == 0);
    band.deflated.resize(stream.total_out);
    deflateEnd(&stream);
    band.ok = done;
}

using Bytes = std::span<const unsigned char>;

// Writes PNG chunks and remembers whether every byte reached the device.
class ChunkWriter {
public:
    explicit ChunkWriter(QIODevice& device) : device_(device) {}

    void write(Bytes bytes)
    {
        ok_ = ok_
            && device_.write(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qint64>(bytes.size()))
                == static_cast<qint64>(bytes.size());
    }

    // A chunk whose data are `parts`, one after the other.
    void chunk(std::string_view type, const std::vector<Bytes>& parts)
    {
        std::size_t length = 0;
        for (const Bytes part : parts)
            length += part.size();
        std::array<unsigned char, 8> head{};
        putBigEndian(head.data(), static_cast<std::uint32_t>(length));
        std::copy(type.begin(), type.end(), head.begin() + 4);
        uLong crc = crc32(crc32(0, nullptr, 0), head.data() + 4, 4);
        write(head);
        for (const Bytes part : parts) {
            crc = crc32(crc, part.data(), static_cast<uInt>(part.size()));
            write(part);
        }
        std::array<unsigned char, 4> tail{};
        putBigEndian(tail.data(), static_cast<std::uint32_t>(crc));
        write(tail);
    }

    bool ok() const { return ok_; }

private:
    QIODevice& device_;
    bool ok_ = true;
};

}  // namespace

bool writePng(const QImage& image, QIODevice& device)
{
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return false;
    const int height = image.height();
    const int bandCount = std::clamp(height / minRowsPerBand, 1, maxBands);
    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    for (int k = 0; k < bandCount; ++k) {
        Band& band = bands[static_cast<std::size_t>(k)];
        band.firstRow = height * k / bandCount;
        band.rows = height * (k + 1) / bandCount - band.firstRow;
        band.last = k == bandCount - 1;
    }

    // Nothing leaves a band's thread; what went wrong is told after all are done.
    const auto work = [&image](Band& band) {
        try {
            deflateBand(image, band);
        } catch (const std::bad_alloc&) {
            band.outOfMemory = true;
        } catch (const std::exception&) {
            band.ok = false;
        }
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    std::latch done(static_cast<std::ptrdiff_t>(bands.size() - 1));
    for (std::size_t k = 1; k < bands.size(); ++k) {
        bool given = false;
        try {
            if (pool != nullptr) {
                pool->start([&work, &done, &band = bands[k]] {
                    work(band);
                    done.count_down();
                });
                given = true;
            }
        } catch (const std::exception&) {
            // No memory for the task: the band is done here instead.
        }
        if (!given) {
            work(bands[k]);
            done.count_down();
        }
    }
    work(bands[0]);
    done.wait();
    if (std::any_of(bands.begin(), bands.end(), [](const Band& band) { return band.outOfMemory; }))
        throw std::bad_alloc();
    uLong adler = bands[0].adler;
    for (const Band& band : bands) {
        if (!band.ok)
            return false;
        if (&band != &bands[0])
            adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.size));
    }

    std::array<unsigned char, 13> header{};
    putBigEndian(header.data(), static_cast<std::uint32_t>(image.width()));
    putBigEndian(header.data() + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;  // bits a channel
    header[9] = 2;  // colour type RGB; compression, filter and interlace methods 0
    std::array<unsigned char, 9> physical{};
    putBigEndian(physical.data(), static_cast<std::uint32_t>(image.dotsPerMeterX()));
    putBigEndian(physical.data() + 4, static_cast<std::uint32_t>(image.dotsPerMeterY()));
    physical[8] = 1;  // the unit is the metre
    std::array<unsigned char, 4> checksum{};
    putBigEndian(checksum.data(), static_cast<std::uint32_t>(adler));

    ChunkWriter out(device);
    out.write(signature);
    out.chunk("IHDR", {header});
    out.chunk("pHYs", {physical});
    // One IDAT chunk: the zlib header, the bands' deflate data, the Adler-32.
    std::vector<Bytes> stream{zlibHeader};
    for (const Band& band : bands)
        stream.emplace_back(band.deflated);
    stream.emplace_back(checksum);
    out.chunk("IDAT", stream);
    out.chunk("IEND", {});
    return out.ok();
}

}  // namespace decayfit
