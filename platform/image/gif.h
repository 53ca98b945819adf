// GIF decoding through giflib: the first picture of the file.
#pragma once

#include <cstdint>
#include <span>

#include "platform/errors/error.h"
#include "platform/image/image.h"

namespace image {

// Decodes the first image of a GIF (an animation gives its first frame) at the
// frame's own size. The result is RGBA8 when the frame has a transparent colour
// index, RGB8 otherwise. A pixel index outside the colour table is an error.
errors::Result<Image> DecodeGIF(std::span<const std::uint8_t> bytes);

}  // namespace image
