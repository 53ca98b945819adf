// JPEG decoding through TurboJPEG.
#pragma once

#include <cstdint>
#include <span>

#include "platform/errors/error.h"
#include "platform/image/image.h"

namespace image {

// Decodes a baseline or progressive JPEG to RGB8. Greyscale is expanded to RGB;
// CMYK and YCCK files (as Adobe software writes them, with inverted samples) are
// converted to RGB. A truncated or damaged file is an error, not a partly grey
// picture.
errors::Result<Image> DecodeJPEG(std::span<const std::uint8_t> bytes);

}  // namespace image
