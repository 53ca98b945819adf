// Cover-art normalisation: a square picture whose side is brought into the
// range that podcast directories accept, as PNG bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/errors/error.h"

namespace artwork {

inline constexpr std::uint32_t kMinCoverSide = 1400;
inline constexpr std::uint32_t kMaxCoverSide = 3000;

// Reads the cover file (PNG, JPEG or GIF, recognised from its content), checks
// that it is square as it is shown (a JPEG's EXIF orientation applied) and
// gives it as PNG bytes: a PNG already within kMinCoverSide..kMaxCoverSide
// comes back byte for byte once it has decoded completely; anything smaller or
// larger is scaled with the Catmull-Rom kernel to the nearest limit, decoded
// row by row so that a picture of up to image::kMaxSide a side takes memory for
// the result and a few source rows only; a JPEG or GIF within the range is
// re-encoded unscaled. A JPEG comes out upright.
errors::Result<std::vector<std::uint8_t>> ScaleCoverArt(const std::string& path);

}  // namespace artwork
