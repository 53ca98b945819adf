// The eight ways a picture can be stored relative to how it is shown, as the
// EXIF orientation tag numbers them.
#pragma once

#include <cstdint>

#include "platform/errors/error.h"
#include "platform/image/image.h"

namespace image {

enum class Orientation : std::uint8_t {
  Upright = 1,
  MirrorHorizontal = 2,
  Rotate180 = 3,
  MirrorVertical = 4,
  Transpose = 5,  // mirrored across the diagonal from top left
  Rotate90 = 6,   // shown turned a quarter clockwise
  Transverse = 7,
  Rotate270 = 8,  // shown turned a quarter anticlockwise
};

// Orientations 5 to 8 exchange width and height.
constexpr bool SwapsAxes(Orientation o) { return static_cast<int>(o) >= 5; }

// Turns a stored picture the way it is shown. A square picture is turned in
// place; any other that swaps axes is copied (the only way this can fail is
// running out of memory for that copy).
errors::Error ApplyOrientation(Image& img, Orientation o);

}  // namespace image
