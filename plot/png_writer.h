// PNG files of rendered charts, deflated on several threads at once. The picture
// is cut into bands of rows that zlib compresses in parallel into one stream, as
// pigz does; libpng (and Qt's writer on top of it) compresses on one thread and
// tries five filters a row, which takes longer than drawing the whole chart.
// The bands go to Qt's global thread pool, the threads that drawing uses too
// (see drawing_threads.h), so that a PNG starts no thread of its own.
#pragma once

class QImage;
class QIODevice;

namespace decayfit {

// Writes an RGB32 image as an 8-bit RGB PNG, marked with the image's dots per
// metre. Returns false when the image is not RGB32 or the device fails; throws
// std::bad_alloc, having written nothing, when memory runs out.
bool writePng(const QImage& image, QIODevice& device);

}  // namespace decayfit
