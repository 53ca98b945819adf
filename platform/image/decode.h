// Decoding a picture whose format is recognised from its content.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/errors/error.h"
#include "platform/image/image.h"
#include "platform/image/orient.h"

namespace image {

struct Decoded {
  Image image;                                     // as stored in the file
  std::string format;                              // "png", "jpeg" or "gif"
  Orientation orientation = Orientation::Upright;  // how to turn it to show it upright
};

// The format named by the leading bytes ("png", "jpeg", "gif"), or an empty
// text for anything else.
std::string_view SniffFormat(std::span<const std::uint8_t> bytes);

// Decodes PNG, JPEG or GIF (its first frame) whole; any other content is an
// error, and so is a file that does not decode to its end.
errors::Result<Decoded> Decode(std::span<const std::uint8_t> bytes);

}  // namespace image
