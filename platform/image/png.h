// PNG: header-only size read and decoding through libspng; encoding with zlib.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/errors/error.h"
#include "platform/image/image.h"

namespace image {

struct Dimensions {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The width and height from the PNG header (signature and IHDR), without
// decoding any pixel data. Bytes that are not a PNG give an error.
errors::Result<Dimensions> ReadPNGDimensions(std::span<const std::uint8_t> bytes);

// Decodes a whole PNG to 8-bit samples: RGB8 when the file has neither an alpha
// channel nor a transparency chunk, RGBA8 otherwise (16-bit samples are reduced
// to 8 bits; no gamma correction).
errors::Result<Image> DecodePNG(std::span<const std::uint8_t> bytes);

// Encodes a picture as an 8-bit PNG with zlib's default compression level and
// the usual per-row filter choice (the filter whose output has the smallest sum
// of absolute values). An RGBA picture whose pixels are all opaque is written as
// RGB (no alpha channel). The image data is compressed in strips of rows on
// several threads (0 picks a count from the machine); each strip is primed with
// the 32 KiB of data before it, so the file is close to a one-stream encode and
// the bytes are the same for any thread count.
errors::Result<std::vector<std::uint8_t>> EncodePNG(const Image& img, unsigned threads = 0);

}  // namespace image
