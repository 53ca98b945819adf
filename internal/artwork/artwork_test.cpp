#include "internal/artwork/artwork.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/image/decode.h"
#include "platform/image/png.h"
#include "platform/image/testing/fixtures.h"
#include "platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using image::PixelFormat;
using namespace image::testing;

class ScaleCoverArtTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    return temp_.Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // The PNG's decoded picture; fails the test when it is not a PNG.
  static image::Image decodePNG(const std::vector<std::uint8_t>& bytes) {
    EXPECT_EQ(image::SniffFormat(bytes), "png");
    auto img = image::DecodePNG(bytes);
    EXPECT_TRUE(img) << img.error().Message();
    return img ? *img : image::Image{};
  }

  testsupport::TempDir temp_{"artwork-test"};
  const fs::path dir_{temp_.Path()};
};

// Colour type in the IHDR chunk: 2 is RGB, 6 is RGBA.
int colourType(const std::vector<std::uint8_t>& png) { return png.at(25); }

TEST_F(ScaleCoverArtTest, PNGWithinRangeComesBackByteForByte) {
  for (std::uint32_t side : {1400u, 3000u}) {
    auto file = PNGFile(Pattern(side, side, PixelFormat::RGB8));
    for (const char* name : {"cover.png", "cover.jpg"}) {  // the name plays no part
      auto out = artwork::ScaleCoverArt(write(name, file));
      ASSERT_TRUE(out) << out.error().Message();
      EXPECT_TRUE(*out == file) << side << " " << name;
    }
  }
}

TEST_F(ScaleCoverArtTest, SidesOutsideTheRangeAreScaledToTheLimit) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::uint32_t want;
  } cases[] = {
      {"1399 png", PNGFile(Pattern(1399, 1399, PixelFormat::RGB8)), 1400},
      {"3001 png", PNGFile(Pattern(3001, 3001, PixelFormat::RGB8)), 3000},
      {"600 gif", GIFFile(std::vector{GIFFrame{600, 600, std::vector<std::uint8_t>(600 * 600, 77)}}), 1400},
      {"100 jpeg", JPEGFile(Pattern(100, 100, PixelFormat::RGB8)), 1400},
  };
  for (const auto& c : cases) {
    auto out = artwork::ScaleCoverArt(write("cover", c.file));
    ASSERT_TRUE(out) << c.name << ": " << out.error().Message();
    image::Image img = decodePNG(*out);
    EXPECT_EQ(img.width, c.want) << c.name;
    EXPECT_EQ(img.height, c.want) << c.name;
    EXPECT_EQ(colourType(*out), 2) << c.name << ": an opaque cover has no alpha channel";
  }
  // The GIF was one palette colour: scaling keeps it exactly.
  auto gif = artwork::ScaleCoverArt(write("flat.gif", cases[2].file));
  ASSERT_TRUE(gif);
  image::Image flat = decodePNG(*gif);
  for (std::size_t i = 0; i < flat.pixels.size(); i += 3) {
    ASSERT_EQ(flat.pixels[i], GIFRed(77));
    ASSERT_EQ(flat.pixels[i + 1], GIFGreen(77));
    ASSERT_EQ(flat.pixels[i + 2], GIFBlue(77));
  }
}

TEST_F(ScaleCoverArtTest, JPEGWithinRangeIsReencodedUnscaled) {
  auto jpeg = JPEGFile(Pattern(2000, 2000, PixelFormat::RGB8));
  auto out = artwork::ScaleCoverArt(write("cover.jpg", jpeg));
  ASSERT_TRUE(out) << out.error().Message();
  image::Image png = decodePNG(*out);
  auto source = image::Decode(jpeg);
  ASSERT_TRUE(source);
  EXPECT_EQ(png.width, 2000u);
  EXPECT_EQ(png.height, 2000u);
  EXPECT_TRUE(png.pixels == source->image.pixels) << "the decoded JPEG's pixels, unchanged";
}

TEST_F(ScaleCoverArtTest, TransparencySurvivesScaling) {
  auto out = artwork::ScaleCoverArt(write("alpha.png", PNGFile(Pattern(700, 700, PixelFormat::RGBA8, true))));
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(colourType(*out), 6);
  EXPECT_EQ(decodePNG(*out).width, 1400u);
}

TEST_F(ScaleCoverArtTest, Failures) {
  auto png = PNGFile(Pattern(1400, 1400, PixelFormat::RGB8));
  auto jpeg = JPEGFile(Pattern(1400, 1400, PixelFormat::RGB8));
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::string want;
  } cases[] = {
      {"not square", PNGFile(Pattern(1400, 1401, PixelFormat::RGB8)),
       "cover art must be square (got 1400x1401)"},
      {"webp",
       Bytes("RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\x00\x00\x00\x10\x07\x10\x11\x11\x88\x88\xfe"
             "\x07\x00"),
       "failed to decode cover art: unknown image format"},
      {"bmp",
       Bytes("BM\x3a\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00"
             "\x00\x01\x00\x18\x00"),
       "failed to decode cover art: unknown image format"},
      {"truncated png", std::vector<std::uint8_t>(png.begin(), png.begin() + png.size() / 2),
       "failed to decode cover art: png: "},
      {"truncated jpeg", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2),
       "failed to decode cover art: jpeg: "},
  };
  for (const auto& c : cases) {
    auto out = artwork::ScaleCoverArt(write("cover", c.file));
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error().Message().substr(0, c.want.size()), c.want)
        << c.name << ": " << out.error().Message();
  }

  auto missing = artwork::ScaleCoverArt((dir_ / "missing.png").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "failed to read cover art: open " + (dir_ / "missing.png").string() +
                                           ": no such file or directory");
  auto directory = artwork::ScaleCoverArt(dir_.string());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().Message(),
            "failed to read cover art: read " + dir_.string() + ": is a directory");
}

}  // namespace
