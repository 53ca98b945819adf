/*
 * Checks the PNG code by encoding generated pictures and reading the bytes back, so encoder and
 * decoder are tested against each other without sample files. The pixel tests compare samples
 * exactly, allowing for opaque RGBA that comes back as RGB. The failure tests pass foreign, cut or
 * altered bytes and expect an error.
 */
#include "platform/image/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

namespace {

// Only alpha 255 is taken literally; any other value selects the ramp (x + y) % 256, so 128 and 7
// follow the same pattern.
image::Image gradient(std::uint32_t w, std::uint32_t h, image::PixelFormat format, std::uint8_t alpha = 255) {
  image::Image img = image::NewImage(w, h, format);
  const std::size_t c = img.Channels();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = img.Row(y) + x * c;
      p[0] = static_cast<std::uint8_t>(x * 7);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      if (c == 4) p[3] = static_cast<std::uint8_t>(alpha == 255 ? 255 : (x + y) % 256);
    }
  }
  return img;
}

// The colour type byte of the IHDR chunk: 2 is RGB, 6 is RGBA.
int colourType(const std::vector<std::uint8_t>& png) { return png.at(25); }

TEST(PNG, DimensionsFromHeaderOnly) {
  auto png = image::EncodePNG(gradient(37, 21, image::PixelFormat::RGB8));
  ASSERT_TRUE(png) << png.error().Message();
  // Only the signature and IHDR are needed: cut the file right after IHDR.
  std::vector<std::uint8_t> header(png->begin(), png->begin() + 33);
  // The 33 bytes are the signature (8) and IHDR's length (4), type (4), data (13) and CRC (4).
  auto dims = image::ReadPNGDimensions(header);
  ASSERT_TRUE(dims) << dims.error().Message();
  EXPECT_EQ(dims->width, 37u);
  EXPECT_EQ(dims->height, 21u);
}

TEST(PNG, DimensionsOfNonPNGFail) {
  // The last input is a correct signature with nothing after it: without an IHDR there is no size
  // to return.
  const std::string cases[] = {"", "GIF89a\x01\x00\x01\x00", std::string("\xFF\xD8\xFF\xE0", 4),
                               std::string("\x89PNG\r\n\x1a\n", 8)};
  for (const auto& c : cases) {
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(c.data()), c.size());
    EXPECT_FALSE(image::ReadPNGDimensions(bytes)) << "input of " << c.size() << " bytes";
  }
}

TEST(PNG, RoundTripKeepsPixelsAndDropsOpaqueAlpha) {
  struct Case {
    image::PixelFormat in;
    std::uint8_t alpha;
    int wantColourType;
    image::PixelFormat wantDecoded;
  } cases[] = {
      {image::PixelFormat::RGB8, 255, 2, image::PixelFormat::RGB8},
      {image::PixelFormat::RGBA8, 255, 2, image::PixelFormat::RGB8},   // opaque RGBA is written as RGB
      {image::PixelFormat::RGBA8, 128, 6, image::PixelFormat::RGBA8},  // real alpha stays
  };
  for (const auto& c : cases) {
    image::Image src = gradient(64, 48, c.in, c.alpha);
    auto png = image::EncodePNG(src);
    ASSERT_TRUE(png) << png.error().Message();
    EXPECT_EQ(colourType(*png), c.wantColourType);
    auto back = image::DecodePNG(*png);
    ASSERT_TRUE(back) << back.error().Message();
    ASSERT_EQ(back->format, c.wantDecoded);
    ASSERT_EQ(back->width, 64u);
    ASSERT_EQ(back->height, 48u);
    for (std::uint32_t y = 0; y < 48; ++y) {
      for (std::uint32_t x = 0; x < 64; ++x) {
        for (std::size_t k = 0; k < back->Channels(); ++k) {
          // Each picture is indexed by its own channel count, and k stops at the decoded one,
          // which skips a dropped alpha: x = 2, k = 1 compares decoded sample 7 with source sample
          // 9.
          ASSERT_EQ(back->Row(y)[x * back->Channels() + k], src.Row(y)[x * src.Channels() + k])
              << x << "," << y << " channel " << k;
        }
      }
    }
  }
}

// Pictures big enough to be compressed in several strips: every strip boundary
// must join into one valid stream, and the bytes must not depend on threads.
TEST(PNG, StripsJoinIntoOneStreamWhateverTheThreadCount) {
  for (auto [format, alpha] : {std::pair{image::PixelFormat::RGB8, 255},
                               {image::PixelFormat::RGBA8, 255},
                               {image::PixelFormat::RGBA8, 7}}) {
    // An RGB row takes 2701 bytes with its filter byte, so 194 rows fit in a 512 KiB strip and 700
    // rows make 4 strips. With alpha kept, a row takes 3601 bytes, giving 145 rows a strip and 5
    // strips.
    image::Image src = gradient(900, 700, format, static_cast<std::uint8_t>(alpha));
    auto one = image::EncodePNG(src, 1);
    auto many = image::EncodePNG(src, 5);
    ASSERT_TRUE(one && many);
    EXPECT_TRUE(*one == *many) << "thread count changed the bytes";
    auto back = image::DecodePNG(*many);
    ASSERT_TRUE(back) << back.error().Message();
    if (src.format == back->format) {
      EXPECT_TRUE(back->pixels == src.pixels);
    } else {  // opaque RGBA came back as RGB
      for (std::size_t i = 0, j = 0; i < src.pixels.size(); i += 4, j += 3) {
        // The end pointer is exclusive, so three colour samples are compared and alpha is left
        // out.
        ASSERT_TRUE(std::equal(&src.pixels[i], &src.pixels[i + 3], &back->pixels[j])) << i / 4;
      }
    }
  }
}

TEST(PNG, DamagedFilesFailToDecode) {
  auto png = image::EncodePNG(gradient(200, 200, image::PixelFormat::RGB8));
  ASSERT_TRUE(png);
  // 200 rows of 601 bytes fit in one strip, so the middle of the file lies inside the single IDAT
  // chunk, here and in the corrupted copy below.
  std::vector<std::uint8_t> truncated(png->begin(), png->begin() + png->size() / 2);
  EXPECT_FALSE(image::DecodePNG(truncated));

  std::vector<std::uint8_t> corrupt = *png;
  corrupt[png->size() / 2] ^= 0xFF;  // breaks the IDAT CRC
  EXPECT_FALSE(image::DecodePNG(corrupt));
}

}  // namespace
