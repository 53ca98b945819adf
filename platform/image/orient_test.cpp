#include "platform/image/orient.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/image/decode.h"
#include "platform/image/exif.h"
#include "platform/image/testing/fixtures.h"

namespace {

using image::Orientation;
using image::PixelFormat;
using namespace image::testing;

// Where each shown pixel comes from, written from the EXIF definitions (which
// stored row and column end up at the shown top and left) rather than from
// the transposes and mirrors the code uses.
struct Mapping {
  Orientation o;
  // (x, y) shown in a picture of the shown width w and height h -> stored (x, y).
  std::function<std::pair<std::uint32_t, std::uint32_t>(std::uint32_t, std::uint32_t, std::uint32_t,
                                                        std::uint32_t)>
      stored;
};

const Mapping kMappings[] = {
    {Orientation::Upright,
     [](auto x, auto y, auto, auto) {
       return std::pair{x, y};
     }},
    {Orientation::MirrorHorizontal,
     [](auto x, auto y, auto w, auto) {
       return std::pair{w - 1 - x, y};
     }},
    {Orientation::Rotate180,
     [](auto x, auto y, auto w, auto h) {
       return std::pair{w - 1 - x, h - 1 - y};
     }},
    {Orientation::MirrorVertical,
     [](auto x, auto y, auto, auto h) {
       return std::pair{x, h - 1 - y};
     }},
    // Stored row 0 is the shown left column, stored column 0 the shown top row.
    {Orientation::Transpose,
     [](auto x, auto y, auto, auto) {
       return std::pair{y, x};
     }},
    // Stored row 0 is the shown right column, stored column 0 the shown top row.
    {Orientation::Rotate90,
     [](auto x, auto y, auto w, auto) {
       return std::pair{y, w - 1 - x};
     }},
    // Stored row 0 is the shown right column, stored column 0 the shown bottom row.
    {Orientation::Transverse,
     [](auto x, auto y, auto w, auto h) {
       return std::pair{h - 1 - y, w - 1 - x};
     }},
    // Stored row 0 is the shown left column, stored column 0 the shown bottom row.
    {Orientation::Rotate270,
     [](auto x, auto y, auto, auto h) {
       return std::pair{h - 1 - y, x};
     }},
};

TEST(Orientation, EveryOrientationOfSquareAndOblongPictures) {
  for (auto [w, h] : {std::pair{5u, 5u}, {4u, 4u}, {5u, 3u}}) {
    for (auto format : {PixelFormat::RGB8, PixelFormat::RGBA8}) {
      const image::Image stored = Pattern(w, h, format, true);
      for (const Mapping& m : kMappings) {
        image::Image shown = stored;
        ASSERT_FALSE(image::ApplyOrientation(shown, m.o));
        const bool swap = image::SwapsAxes(m.o);
        ASSERT_EQ(shown.width, swap ? h : w);
        ASSERT_EQ(shown.height, swap ? w : h);
        const std::size_t c = stored.Channels();
        for (std::uint32_t y = 0; y < shown.height; ++y) {
          for (std::uint32_t x = 0; x < shown.width; ++x) {
            auto [sx, sy] = m.stored(x, y, shown.width, shown.height);
            for (std::size_t k = 0; k < c; ++k) {
              ASSERT_EQ(shown.Row(y)[x * c + k], stored.Row(sy)[sx * c + k])
                  << "orientation " << static_cast<int>(m.o) << " " << w << "x" << h << " at " << x << ","
                  << y;
            }
          }
        }
      }
    }
  }
}

TEST(Orientation, FromExifBlocks) {
  auto block = [](std::uint16_t o, bool big) { return ExifOrientationBlock(o, big); };
  auto cut = [](std::vector<std::uint8_t> b, std::size_t keep) {
    b.resize(keep);
    return b;
  };
  auto patched = [](std::vector<std::uint8_t> b, std::size_t at, std::uint8_t v) {
    b.at(at) = v;
    return b;
  };
  // Offsets in the block: 6 "Exif\0\0", then the TIFF header (byte order at
  // 6, IFD offset at 10), the entry count at 14, entries from 16.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> app1;
    Orientation want;
  } cases[] = {
      {"big-endian 6", block(6, true), Orientation::Rotate90},
      {"little-endian 6", block(6, false), Orientation::Rotate90},
      {"little-endian 3", block(3, false), Orientation::Rotate180},
      {"big-endian 8", block(8, true), Orientation::Rotate270},
      {"1", block(1, true), Orientation::Upright},
      {"out of range 9", block(9, false), Orientation::Upright},
      {"0", block(0, true), Orientation::Upright},
      {"cut inside the orientation entry", cut(block(6, true), 16 + 12 + 9), Orientation::Upright},
      {"cut after the header", cut(block(6, false), 14), Orientation::Upright},
      {"IFD offset past the end", patched(block(6, false), 10, 0xF0), Orientation::Upright},
      // The entries that are there are read; the count cannot lead past the end.
      {"huge entry count", patched(patched(block(6, true), 14, 0xFF), 15, 0xFF), Orientation::Rotate90},
      {"huge entry count, no tag", patched(patched(patched(block(6, true), 14, 0xFF), 15, 0xFF), 29, 0x13),
       Orientation::Upright},
      {"not TIFF", patched(block(6, true), 6, 'X'), Orientation::Upright},
      {"wrong magic", patched(block(6, true), 9, 43), Orientation::Upright},
      {"XMP, not EXIF", Bytes("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"), Orientation::Upright},
      {"empty", {}, Orientation::Upright},
  };
  for (const auto& c : cases) EXPECT_EQ(image::ExifOrientation(c.app1), c.want) << c.name;
}

// The decoder reports the orientation of the first EXIF block and leaves the
// pixels as stored; a damaged block does not stop the picture from decoding.
TEST(Orientation, JPEGDecoderReadsTheTag) {
  const std::uint8_t red[] = {255, 0, 0}, blue[] = {0, 0, 255};
  const auto jpeg = CornerJPEG(16, 8, red, blue);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    Orientation want;
  } cases[] = {
      {"no EXIF", jpeg, Orientation::Upright},
      {"6", WithAPP1(jpeg, ExifOrientationBlock(6, true)), Orientation::Rotate90},
      {"XMP before EXIF 8",
       WithAPP1(WithAPP1(jpeg, ExifOrientationBlock(8, false)), Bytes("http://ns.adobe.com/xap/1.0/\0x")),
       Orientation::Rotate270},
      {"damaged", WithAPP1(jpeg, Bytes("Exif\0\0MM\0*\xff\xff\xff\xff")), Orientation::Upright},
  };
  for (const auto& c : cases) {
    auto decoded = image::Decode(c.file);
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().Message();
    EXPECT_EQ(decoded->orientation, c.want) << c.name;
    EXPECT_EQ(decoded->image.width, 16u) << c.name;
  }
}

}  // namespace
