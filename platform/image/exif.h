// The orientation tag of an EXIF block, as JPEG files carry it in APP1.
#pragma once

#include <cstdint>
#include <span>

#include "platform/image/orient.h"

namespace image {

// The orientation (tag 0x0112 of the first IFD) from the payload of an APP1
// segment: "Exif\0\0" and a TIFF structure of either byte order. Anything
// else, a damaged block, a missing tag or a value outside 1..8 gives Upright:
// a picture is never refused for its EXIF block.
Orientation ExifOrientation(std::span<const std::uint8_t> app1);

}  // namespace image
