/*
 * Finds the orientation in an APP1 payload by walking the first directory of the TIFF block inside
 * it. ExifOrientation takes the byte order from the block's first two bytes and hands it to a
 * TIFFReader for the later reads. A read that would pass the end fails, and the result is then
 * Upright.
 */
#include "platform/image/exif.h"

#include <algorithm>

namespace image {
namespace {

// Reads 16- and 32-bit values of the TIFF's byte order; every read is checked
// against the end of the block.
class TIFFReader {
 public:
  TIFFReader(std::span<const std::uint8_t> tiff, bool bigEndian) : tiff_(tiff), big_(bigEndian) {}

  bool U16(std::size_t at, std::uint32_t& out) const {
    // Subtracting after the first test avoids the wrap that at + 2 could have for a huge offset.
    if (at > tiff_.size() || tiff_.size() - at < 2) return false;
    const std::uint32_t a = tiff_[at], b = tiff_[at + 1];
    out = big_ ? (a << 8 | b) : (b << 8 | a);
    return true;
  }
  bool U32(std::size_t at, std::uint32_t& out) const {
    std::uint32_t hi = 0, lo = 0;
    // The half read first is the low one in little-endian data: 08 00 00 00 gives lo 8 and hi 0,
    // so 8.
    if (!U16(at, big_ ? hi : lo) || !U16(at + 2, big_ ? lo : hi)) return false;
    out = hi << 16 | lo;
    return true;
  }

 private:
  std::span<const std::uint8_t> tiff_;
  bool big_;
};

constexpr std::uint8_t kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint32_t kOrientationTag = 0x0112;
constexpr std::uint32_t kTypeShort = 3;

}  // namespace

Orientation ExifOrientation(std::span<const std::uint8_t> app1) {
  if (app1.size() < sizeof(kExifHeader) + 8 ||
      !std::equal(std::begin(kExifHeader), std::end(kExifHeader), app1.begin())) {
    return Orientation::Upright;
  }
  const auto tiff = app1.subspan(sizeof(kExifHeader));
  bool big = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    big = true;
  } else if (!(tiff[0] == 'I' && tiff[1] == 'I')) {
    return Orientation::Upright;
  }
  const TIFFReader r(tiff, big);
  std::uint32_t magic = 0, ifd = 0, entries = 0;
  if (!r.U16(2, magic) || magic != 42 || !r.U32(4, ifd) || !r.U16(ifd, entries)) return Orientation::Upright;
  for (std::uint32_t i = 0; i < entries; ++i) {
    // Entries of 12 bytes follow a 2-byte count: with ifd 8, entry 0 starts at 10 and entry 1 at
    // 22.
    const std::size_t entry = static_cast<std::size_t>(ifd) + 2 + static_cast<std::size_t>(i) * 12;
    std::uint32_t tag = 0, type = 0, count = 0, value = 0;
    if (!r.U16(entry, tag) || !r.U16(entry + 2, type) || !r.U32(entry + 4, count)) break;
    if (tag != kOrientationTag) continue;
    // A SHORT value sits in the first two bytes of the entry's value field.
    if (type != kTypeShort || count != 1 || !r.U16(entry + 8, value) || value < 1 || value > 8) break;
    return static_cast<Orientation>(value);
  }
  return Orientation::Upright;
}

}  // namespace image
