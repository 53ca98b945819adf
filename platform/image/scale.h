// Separable image scaling with the Catmull-Rom cubic kernel.
#pragma once

#include <cstdint>

#include "platform/errors/error.h"
#include "platform/image/image.h"

namespace image {

// The Catmull-Rom kernel (cubic convolution with support 2) at distance t.
double CatmullRom(double t);

// Scales the whole of src into a new picture of width x height, replacing every
// destination pixel. Each output sample is a weighted sum of source samples
// along each axis in turn; the weights are the kernel at the distance between
// pixel centres, and when shrinking the kernel is widened by the scale factor so
// that every source pixel contributes. Taps that fall outside the picture are
// left out and the remaining weights renormalised. Pictures with transparency
// are filtered with premultiplied alpha, so transparent pixels lend no colour.
// The result has src's pixel format and does not depend on the thread count
// (0 picks one from the machine).
errors::Result<Image> ScaleCatmullRom(const Image& src, std::uint32_t width, std::uint32_t height,
                                      unsigned threads = 0);

}  // namespace image
