// PNG files of rendered charts, written by libpng on the calling thread.
#pragma once

class QImage;
class QIODevice;

namespace decayfit {

// Writes an RGB32 image as an 8-bit RGB PNG, marked with the image's dots per
// metre. Returns false when the image is not RGB32 or the device fails; throws
// std::bad_alloc when memory runs out, and the device may then hold the PNG's
// start.
bool writePng(const QImage& image, QIODevice& device);

}  // namespace decayfit
