// Separable image scaling with the Catmull-Rom cubic kernel.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/errors/error.h"
#include "platform/image/image.h"

namespace image {

// The Catmull-Rom kernel (cubic convolution with support 2) at distance t.
double CatmullRom(double t);

// Scales a picture whose rows arrive one at a time, top to bottom, into a new
// picture of the target size, without holding the source: each source row is
// filtered into the output rows it touches as soon as a small batch of rows has
// come, and an output row is finished once its last source row has been seen.
//
// Each output sample is a weighted sum of source samples along each axis in
// turn; the weights are the kernel at the distance between pixel centres, and
// when shrinking the kernel is widened by the scale factor so that every source
// pixel contributes. Taps that fall outside the picture are left out and the
// remaining weights renormalised. Pictures with transparency are filtered with
// premultiplied alpha, so transparent pixels lend no colour; an RGBA source is
// filtered as opaque until its first translucent row. The result has the
// source's pixel format and does not depend on the thread count (0 picks one
// from the machine).
class Scaler {
 public:
  static errors::Result<std::unique_ptr<Scaler>> New(std::uint32_t srcWidth, std::uint32_t srcHeight,
                                                     PixelFormat format, std::uint32_t width,
                                                     std::uint32_t height, unsigned threads = 0);
  ~Scaler();
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;

  // Where the next source row is to be written (srcWidth * channels bytes),
  // valid until the next call. Rows written earlier may be scaled here, which
  // can fail (out of memory).
  errors::Result<std::span<std::uint8_t>> NextRow();
  // Once every source row has been written: the scaled picture.
  errors::Result<Image> Finish();

 private:
  struct State;
  explicit Scaler(std::unique_ptr<State> state);
  friend errors::Result<Image> ScaleCatmullRom(const Image&, std::uint32_t, std::uint32_t, unsigned);
  std::unique_ptr<State> state_;
};

// Scales the whole of src (held in memory) into a new picture of width x
// height, replacing every destination pixel, as Scaler does; a picture with an
// alpha channel whose every pixel is opaque is filtered as opaque throughout.
errors::Result<Image> ScaleCatmullRom(const Image& src, std::uint32_t width, std::uint32_t height,
                                      unsigned threads = 0);

}  // namespace image
