// PNG through libspng: header-only size read, full decode and encode.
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

// Encodes a picture as an 8-bit PNG with the encoder's default compression. An
// RGBA picture whose pixels are all opaque is written as RGB (no alpha channel).
errors::Result<std::vector<std::uint8_t>> EncodePNG(const Image& img);

}  // namespace image
