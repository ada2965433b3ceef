#include "plot/png_writer.h"

#include <QIODevice>
#include <QImage>
#include <QtEndian>
#include <csetjmp>
#include <exception>
#include <new>
#include <png.h>

namespace decayfit {

namespace {

// No row filter and zlib's fastest level: the quickest PNG of a chart, whose
// plain fills compress well without them (bench/README.md has the figures).
constexpr int deflateLevel = 1;

// What went wrong inside libpng, which reports errors by longjmp: nothing that
// has a destructor may live in the frames between setjmp and png_error.
struct WriteState {
    QIODevice* device = nullptr;
    bool outOfMemory = false;
};

WriteState& stateOf(png_structp png)
{
    return *static_cast<WriteState*>(png_get_mem_ptr(png));
}

// libpng's and zlib's memory comes from operator new, as the rest of the
// program's does, and a refusal is remembered for the caller.
png_voidp allocate(png_structp png, png_alloc_size_t size)
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        stateOf(png).outOfMemory = true;
        return nullptr;
    }
}

void release(png_structp, png_voidp memory)
{
    ::operator delete(memory);
}

void writeBytes(png_structp png, png_bytep data, png_size_t size)
{
    WriteState& state = stateOf(png);
    bool written = false;
    try {
        written =
            state.device->write(reinterpret_cast<const char*>(data), static_cast<qint64>(size))
            == static_cast<qint64>(size);
    } catch (const std::bad_alloc&) {
        state.outOfMemory = true;
    } catch (const std::exception&) {
    }
    if (!written)
        png_error(png, "write failed");
}

void flushBytes(png_structp) {}

// Errors end the write through setjmp; warnings are not the user's concern.
[[noreturn]] void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// The whole write, between libpng's setjmp and its errors: plain C objects only.
bool writeRows(png_structp png, png_infop info, const QImage& image)
{
    if (setjmp(png_jmpbuf(png)) != 0)
        return false;
    png_set_write_fn(png, png_get_mem_ptr(png), writeBytes, flushBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                 static_cast<png_uint_32>(image.height()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, static_cast<png_uint_32>(image.dotsPerMeterX()),
                 static_cast<png_uint_32>(image.dotsPerMeterY()), PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, deflateLevel);
    png_write_info(png, info);
    // RGB32 pixels are 0xffRRGGBB words: in memory B, G, R, 0xff on a
    // little-endian machine, 0xff, R, G, B on a big-endian one.
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    } else {
        png_set_filler(png, 0, PNG_FILLER_BEFORE);
    }
    for (int y = 0; y < image.height(); ++y)
        png_write_row(png, image.constScanLine(y));
    png_write_end(png, info);
    return true;
}

}  // namespace

bool writePng(const QImage& image, QIODevice& device)
{
    if (image.isNull() || image.format() != QImage::Format_RGB32)
        return false;
    WriteState state;
    state.device = &device;
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning,
                                                &state, allocate, release);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool written = info != nullptr && writeRows(png, info, image);
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    if (state.outOfMemory)
        throw std::bad_alloc();
    return written;
}

}  // namespace decayfit
