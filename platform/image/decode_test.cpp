/*
 * Checks Decode and SniffFormat on files that the fixtures build in memory: the named format, the
 * pixels, cut files, size limits and interlaced or progressive storage. Most tests hand the bytes
 * to Decode; the progressive size test opens a row decoder itself and calls Start, to see at which
 * step the refusal comes. The two size helpers patch only the stated size, so that a tiny file can
 * claim a huge picture.
 */
#include "platform/image/decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/image/row_decoder.h"
#include "platform/image/source.h"
#include "platform/image/testing/fixtures.h"

namespace {

using image::PixelFormat;
using image::testing::Bytes;

// Rewrites the frame size in a JPEG's SOF0 (baseline) or SOF2 (progressive) segment.
std::vector<std::uint8_t> withJPEGSize(std::vector<std::uint8_t> jpeg, std::uint16_t width,
                                       std::uint16_t height) {
  // The scan starts after the two-byte start marker and goes byte by byte, taking the first match.
  // The bound keeps i + 8, the last byte written, inside the file.
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      // Marker, segment length and precision take five bytes, then come height and width, high
      // byte first: a height of 8000 (0x1F40) is stored as 1F 40.
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return jpeg;
    }
  }
  ADD_FAILURE() << "no SOF0 or SOF2 segment";
  return jpeg;
}

image::testing::GIFFrame frame(std::uint32_t w, std::uint32_t h, std::uint8_t base, int transparent = -1,
                               bool interlaced = false) {
  image::testing::GIFFrame f{w, h, {}, transparent, interlaced};
  // Indices count up row by row from base and wrap at 256, so a 60x40 frame repeats the palette.
  // Neighbouring rows differ, which lets a test notice rows given in the wrong order.
  for (std::uint32_t i = 0; i < w * h; ++i) f.indices.push_back(static_cast<std::uint8_t>(base + i));
  return f;
}

// Rewrites the size in the first image descriptor of a GIF made by the fixture
// (header, screen descriptor and 256-colour palette, no extensions).
std::vector<std::uint8_t> withGIFFrameSize(std::vector<std::uint8_t> gif, std::uint16_t width,
                                           std::uint16_t height) {
  // 6 bytes of header, 7 of screen descriptor and 768 of palette put the image descriptor at 781.
  constexpr std::size_t descriptor = 13 + 256 * 3;
  EXPECT_EQ(gif.at(descriptor), 0x2C);
  // The separator and the frame's left and top come first, so the width starts at +5. GIF stores
  // the low byte first, unlike JPEG.
  gif[descriptor + 5] = static_cast<std::uint8_t>(width);
  gif[descriptor + 6] = static_cast<std::uint8_t>(width >> 8);
  gif[descriptor + 7] = static_cast<std::uint8_t>(height);
  gif[descriptor + 8] = static_cast<std::uint8_t>(height >> 8);
  return gif;
}

TEST(Decode, FormatIsNamedFromContent) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string_view want;
  } cases[] = {
      {image::testing::PNGFile(image::testing::Pattern(3, 3, PixelFormat::RGB8)), "png"},
      {image::testing::GreyJPEGFile(8, 8, 10), "jpeg"},
      {image::testing::GIFFile(std::vector{frame(2, 2, 0)}), "gif"},
      {Bytes("GIF87a"), "gif"},
      {Bytes("RIFF\x24\x00\x00\x00WEBPVP8 "), ""},
      {Bytes("BM\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00"), ""},
      {Bytes("II*\x00"), ""},
      {Bytes("\x89PNG"), ""},
      {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(image::SniffFormat(c.bytes), c.want);
    auto decoded = image::Decode(c.bytes);
    // The bare "GIF87a" is named but has no picture behind it, so neither branch judges its
    // decoding. The four-byte PNG start has an empty want and must fail as an unknown format.
    if (!c.want.empty() && c.bytes.size() > 8) {
      ASSERT_TRUE(decoded) << decoded.error().Message();
      EXPECT_EQ(decoded->format, c.want);
    } else if (c.want.empty()) {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error().Message(), "unknown image format");
    }
  }
}

TEST(Decode, JPEGColourSpaces) {
  const std::uint8_t orange[] = {240, 120, 20};
  const std::uint8_t redInk[] = {255, 0, 0, 255};  // inverted: no cyan, full magenta and yellow, no black
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::uint8_t want[3];
  } cases[] = {
      {"rgb",
       image::testing::JPEGFile(image::testing::Solid(16, 16, PixelFormat::RGB8, orange)),
       {240, 120, 20}},
      {"grey", image::testing::GreyJPEGFile(16, 8, 77), {77, 77, 77}},
      {"cmyk", image::testing::CMYKJPEGFile(8, 8, std::span<const std::uint8_t, 4>(redInk)), {255, 0, 0}},
  };
  for (const auto& c : cases) {
    auto decoded = image::Decode(c.file);
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().Message();
    const image::Image& img = decoded->image;
    ASSERT_EQ(img.format, PixelFormat::RGB8) << c.name;
    for (std::size_t i = 0; i < img.pixels.size(); ++i) {
      // JPEG is lossy, so samples may differ by 3. Grey and CMYK files must come out as RGB8 too,
      // which is why i % 3 picks the channel in all cases.
      ASSERT_NEAR(img.pixels[i], c.want[i % 3], 3) << c.name << " sample " << i;
    }
  }
}

TEST(Decode, GIFFirstFrameWithPaletteTransparencyAndInterlace) {
  for (bool interlaced : {false, true}) {
    // Two frames: only the first is decoded, at its own size.
    std::vector frames{frame(5, 11, 3, 4, interlaced), frame(5, 11, 100)};
    auto decoded = image::Decode(image::testing::GIFFile(frames));
    ASSERT_TRUE(decoded) << decoded.error().Message();
    const image::Image& img = decoded->image;
    ASSERT_EQ(img.width, 5u);
    ASSERT_EQ(img.height, 11u);
    ASSERT_EQ(img.format, PixelFormat::RGBA8);
    for (std::uint32_t y = 0; y < 11; ++y) {
      for (std::uint32_t x = 0; x < 5; ++x) {
        // The index follows the display row. In an interlaced file of 11 rows the second stored
        // row is row 8, so rows handed out in file order would fail here. Index 4, the transparent
        // one, falls at x 1, y 0.
        const std::uint8_t index = static_cast<std::uint8_t>(3 + y * 5 + x);
        const std::uint8_t* p = img.Row(y) + x * 4;
        if (index == 4) {
          EXPECT_EQ(p[3], 0) << "transparent index at " << x << "," << y;
          continue;
        }
        EXPECT_EQ(p[0], image::testing::GIFRed(index)) << x << "," << y << " interlaced " << interlaced;
        EXPECT_EQ(p[1], image::testing::GIFGreen(index));
        EXPECT_EQ(p[2], image::testing::GIFBlue(index));
        EXPECT_EQ(p[3], 255);
      }
    }
  }
  auto opaque = image::Decode(image::testing::GIFFile(std::vector{frame(4, 4, 0)}));
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->image.format, PixelFormat::RGB8) << "no transparent index: no alpha channel";
}

TEST(Decode, DamagedAndTruncatedFilesFail) {
  auto png = image::testing::PNGFile(image::testing::Pattern(120, 90, PixelFormat::RGB8));
  auto jpeg = image::testing::JPEGFile(image::testing::Pattern(120, 90, PixelFormat::RGB8));
  auto gif = image::testing::GIFFile(std::vector{frame(60, 40, 0)});
  for (const auto* file : {&png, &jpeg, &gif}) {
    // Even 12 bytes keep the whole signature, so the format is still recognised and the failure
    // has to come from decoding.
    for (std::size_t keep : {file->size() / 2, file->size() - 20, std::size_t{12}}) {
      std::vector<std::uint8_t> cut(file->begin(), file->begin() + keep);
      auto decoded = image::Decode(cut);
      EXPECT_FALSE(decoded) << image::SniffFormat(*file) << " cut to " << keep << " of " << file->size();
    }
  }
  auto noFrame = image::testing::GIFFile(std::vector{frame(2, 2, 0)});
  // Keeps the 781 bytes before the image descriptor. The GIF decoder's record loop then meets the
  // terminator before any frame.
  noFrame.resize(13 + 256 * 3);
  noFrame.push_back(0x3B);  // trailer straight after the palette
  auto decoded = image::Decode(noFrame);
  ASSERT_FALSE(decoded);
  EXPECT_EQ(decoded.error().Message(), "gif: no image in file");
}

// Stated sizes that would need hundreds of megabytes are refused from the
// header, before any pixel memory is taken.
TEST(Decode, OversizedPicturesAreRefusedFromTheHeader) {
  auto smallJPEG = image::testing::GreyJPEGFile(16, 16, 0);
  auto smallGIF = image::testing::GIFFile(std::vector{frame(2, 2, 0)});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
  } cases[] = {
      {"png side", image::testing::PNGHeader(20000, 10)},
      {"png area", image::testing::PNGHeader(9000, 9000)},
      {"jpeg side", withJPEGSize(smallJPEG, 60000, 8)},
      {"jpeg area", withJPEGSize(smallJPEG, 9000, 9000)},
      {"gif area", withGIFFrameSize(smallGIF, 9000, 9000)},
      {"gif side", withGIFFrameSize(smallGIF, 30000, 1)},
  };
  // The area cases keep both sides under the limit of 16384, but 9000x9000 at 4 bytes a pixel is
  // 324,000,000 bytes. The side cases are small in total: 30000x1 comes to 120,000 bytes, so only
  // the side check can refuse it.
  for (const auto& c : cases) {
    auto decoded = image::Decode(c.file);
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_NE(decoded.error().Message().find("too large"), std::string::npos)
        << c.name << ": " << decoded.error().Message();
  }
}

// A progressive JPEG decodes to the pixels of the baseline one; the memory
// libjpeg needs for its coefficients is bounded, and checked before it is taken.
TEST(Decode, ProgressiveJPEGs) {
  const image::Image pattern = image::testing::Pattern(96, 80, PixelFormat::RGB8);
  const auto progressive = image::testing::ProgressiveJPEGFile(pattern);
  auto a = image::Decode(progressive);
  auto b = image::Decode(image::testing::JPEGFile(pattern));
  ASSERT_TRUE(a && b) << a.error().Message() << b.error().Message();
  // Progressive mode sends the same coefficients in another order, so the match is exact, with no
  // tolerance as in the colour test.
  EXPECT_TRUE(a->image.pixels == b->image.pixels);

  // The stated sizes do not match the data: within the limit the decoder goes
  // on to read the scans and finds them short.
  struct Case {
    std::uint16_t side;
    std::string want;
  } cases[] = {
      {8000, "jpeg: decode: "},
      {9000, "jpeg: progressive image too large to decode (9000x9000 needs 233 MiB, limit 224 MiB)"},
  };
  // Memory grows with the area: from the 233 MiB stated for side 9000, side 8000 needs about 184
  // MiB, which is under the limit of 224.
  for (const auto& c : cases) {
    auto file = withJPEGSize(progressive, c.side, c.side);
    image::MemorySource source(file);
    auto decoder = image::OpenRowDecoder(source);
    // Opening must succeed even for the refused size; the error is expected from Start. The source
    // is declared before the decoder and so outlives it.
    ASSERT_TRUE(decoder) << decoder.error().Message();
    const std::string got = (*decoder)->Start().Message();
    // Only the beginning is compared, because the text after "jpeg: decode: " is left open.
    EXPECT_EQ(got.substr(0, c.want.size()), c.want) << c.side << ": " << got;
  }
}

// An interlaced PNG decodes to the pixels of the plain one, at sizes where some
// of the seven passes are empty too; cut short, it fails.
TEST(Decode, InterlacedPNGs) {
  // At 1x1 only the first pass holds a pixel; at 2x3 the second, third and fourth are empty.
  for (auto [w, h] : {std::pair{1u, 1u}, {2u, 3u}, {7u, 9u}, {37u, 29u}, {300u, 200u}}) {
    for (bool translucent : {false, true}) {
      const image::Image src =
          image::testing::Pattern(w, h, translucent ? PixelFormat::RGBA8 : PixelFormat::RGB8, translucent);
      const auto file = image::testing::InterlacedPNGFile(src);
      // The interlace flag is the last of the 13 IHDR data bytes: 8 of signature, 8 of chunk
      // length and type, then 12 further in.
      ASSERT_EQ(file.at(28), 1) << "interlaced";
      auto decoded = image::Decode(file);
      ASSERT_TRUE(decoded) << w << "x" << h << ": " << decoded.error().Message();
      EXPECT_TRUE(decoded->image.pixels == src.pixels) << w << "x" << h;
      // IEND is 12 bytes with no data, so the cut file still holds all its pixels and must fail
      // only because its end is gone.
      std::vector<std::uint8_t> cut(file.begin(), file.end() - 12);
      EXPECT_FALSE(image::Decode(cut)) << w << "x" << h << " without IEND";
    }
  }
}

// Interlaced GIF frames of every height where some of the four passes are empty.
TEST(Decode, InterlacedGIFsOfFewRows) {
  // The passes start at rows 0, 4, 2 and 1, so from height 5 on none is empty. At height 3 the
  // second pass is skipped, and row 1 comes from a reading that first dropped rows 0 and 2.
  for (std::uint32_t h = 1; h <= 9; ++h) {
    auto plain = image::Decode(image::testing::GIFFile(std::vector{frame(3, h, 7)}));
    auto interlaced = image::Decode(image::testing::GIFFile(std::vector{frame(3, h, 7, -1, true)}));
    ASSERT_TRUE(plain && interlaced) << h;
    EXPECT_TRUE(plain->image.pixels == interlaced->image.pixels) << h;
  }
}

}  // namespace
