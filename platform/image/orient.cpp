/*
 * Rearranges a picture's pixels, and its width and height where needed, to undo the way it was
 * stored. ApplyOrientation picks the pixel size in bytes from the format, and apply reduces the
 * orientation to a transpose and two mirror flags. Each step then works on the Image the previous
 * one left.
 */
#include "platform/image/orient.h"

#include <algorithm>
#include <new>

namespace image {
namespace {

template <std::size_t C>
void swapPixels(std::uint8_t* a, std::uint8_t* b) {
  for (std::size_t c = 0; c < C; ++c) std::swap(a[c], b[c]);
}

template <std::size_t C>
void mirrorRows(Image& img) {  // left to right
  for (std::uint32_t y = 0; y < img.height; ++y) {
    std::uint8_t* row = img.Row(y);
    // Needs a width of at least 1, since width - 1 would wrap at 0. With width 5 it swaps columns
    // 0 and 4, then 1 and 3; column 2 stays.
    for (std::uint32_t x = 0, e = img.width - 1; x < e; ++x, --e) swapPixels<C>(row + x * C, row + e * C);
  }
}

void mirrorColumns(Image& img) {  // top to bottom
  const std::size_t stride = img.Stride();
  for (std::uint32_t y = 0, e = img.height - 1; y < e; ++y, --e) {
    std::swap_ranges(img.Row(y), img.Row(y) + stride, img.Row(e));
  }
}

template <std::size_t C>
void transposeSquare(Image& img) {
  for (std::uint32_t y = 0; y < img.height; ++y) {
    // Starting right of the diagonal swaps each pair once; a full row would swap them back.
    for (std::uint32_t x = y + 1; x < img.width; ++x) swapPixels<C>(img.Row(y) + x * C, img.Row(x) + y * C);
  }
}

template <std::size_t C>
Image transposed(const Image& img) {
  Image out = NewImage(img.height, img.width, img.format);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    const std::uint8_t* row = img.Row(y);
    for (std::uint32_t x = 0; x < img.width; ++x) std::copy_n(row + x * C, C, out.Row(x) + y * C);
  }
  return out;
}

// Every orientation is an optional transpose followed by optional mirrors:
// with T(x, y) = S(y, x), a quarter turn clockwise shows T mirrored left to
// right, a quarter turn anticlockwise shows T mirrored top to bottom.
template <std::size_t C>
void apply(Image& img, Orientation o) {
  bool mirrorX = false, mirrorY = false;
  switch (o) {
    case Orientation::Upright:
      return;
    case Orientation::MirrorHorizontal:
      mirrorX = true;
      break;
    case Orientation::Rotate180:
      mirrorX = mirrorY = true;
      break;
    case Orientation::MirrorVertical:
      mirrorY = true;
      break;
    case Orientation::Transpose:
      break;
    case Orientation::Rotate90:
      mirrorX = true;
      break;
    case Orientation::Transverse:
      mirrorX = mirrorY = true;
      break;
    case Orientation::Rotate270:
      mirrorY = true;
      break;
  }
  // The transpose must come first, as the mirrors use the new sides. For Rotate90 of a 5x3
  // picture, stored (4, 0) moves to (0, 4), then to (2, 4), the bottom right.
  if (SwapsAxes(o)) {
    if (img.width == img.height) {
      transposeSquare<C>(img);
    } else {
      // If allocation throws, img is still unchanged.
      img = transposed<C>(img);
    }
  }
  if (mirrorX) mirrorRows<C>(img);
  if (mirrorY) mirrorColumns(img);
}

}  // namespace

errors::Error ApplyOrientation(Image& img, Orientation o) try {
  // Keeps the mirrors from computing a side of 0 minus 1.
  if (img.width == 0 || img.height == 0) return {};
  if (img.format == PixelFormat::RGB8) {
    apply<3>(img, o);
  } else {
    apply<4>(img, o);
  }
  return {};
} catch (const std::bad_alloc&) {
  return errors::New("orientation: out of memory");
}

}  // namespace image
