// Decoding a picture whose format is recognised from its content.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/errors/error.h"
#include "platform/image/image.h"

namespace image {

struct Decoded {
  Image image;
  std::string format;  // "png", "jpeg" or "gif"
};

// The format named by the leading bytes ("png", "jpeg", "gif"), or an empty
// text for anything else.
std::string_view SniffFormat(std::span<const std::uint8_t> bytes);

// Decodes PNG, JPEG or GIF (its first frame); any other content is an error.
errors::Result<Decoded> Decode(std::span<const std::uint8_t> bytes);

}  // namespace image
