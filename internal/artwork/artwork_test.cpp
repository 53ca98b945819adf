/*
 * Runs artwork::ScaleCoverArt end to end: the tests build picture files in memory, write them to a
 * temporary directory and check the PNG bytes or the error message that comes back. The cases
 * follow the function's branches: a PNG handed on unchanged, an in-range JPEG re-encoded, pictures
 * scaled to either limit, EXIF turns and refusals. Expected pixels come from flat colours that are
 * known beforehand or from decoding and scaling the whole picture in one go. Corner pictures have
 * one red quadrant on blue, which quadrants() and near() find again after scaling or turning.
 */
#include "internal/artwork/artwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/image/decode.h"
#include "platform/image/orient.h"
#include "platform/image/png.h"
#include "platform/image/scale.h"
#include "platform/image/testing/fixtures.h"
#include "platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using image::PixelFormat;
using namespace image::testing;

// GoogleTest constructs a new fixture object for each TEST_F, so temp_ is made anew for every test
// and no test depends on files that another one wrote.
class ScaleCoverArtTest : public ::testing::Test {
 protected:
  // Gives back the path, ready to pass to ScaleCoverArt.
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    // The view is given its length explicitly because picture files contain zero bytes, which
    // would end a C string early.
    return temp_.Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  // The PNG's decoded picture; fails the test when it is not a PNG.
  static image::Image decodePNG(const std::vector<std::uint8_t>& bytes) {
    EXPECT_EQ(image::SniffFormat(bytes), "png");
    // A failed decode is recorded but does not stop the test: the helper returns a value, which
    // rules out ASSERT_ macros here, so the caller goes on with an empty picture. The error() call
    // in the message runs only when the check fails.
    auto img = image::DecodePNG(bytes);
    EXPECT_TRUE(img) << img.error().Message();
    return img ? *img : image::Image{};
  }

  testsupport::TempDir temp_{"artwork-test"};
  // Must stay declared after temp_: members are initialised in declaration order, and Path() needs
  // the directory object to exist.
  const fs::path dir_{temp_.Path()};
};

// Colour type in the IHDR chunk: 2 is RGB, 6 is RGBA.
int colourType(const std::vector<std::uint8_t>& png) { return png.at(25); }

// 1400 and 3000 are the limits themselves, so this also pins that both ends of the range are
// inclusive: the target equals the side and the file takes the pass-through path.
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

// 1399 and 3001 lie one pixel outside the range, so they must move to 1400 and 3000; the two small
// pictures cover enlargement from the other formats.
TEST_F(ScaleCoverArtTest, SidesOutsideTheRangeAreScaledToTheLimit) {
  // The flat-colour check after the loop picks the GIF as cases[2], so it must keep its place in
  // the table.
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
    // In a PNG the colour type is at byte 25, after 8 signature bytes, the chunk's 4 length and 4
    // type bytes, 4 each for width and height, and 1 for the bit depth.
    EXPECT_EQ(colourType(*out), 2) << c.name << ": an opaque cover has no alpha channel";
  }
  // The GIF was one palette colour: scaling keeps it exactly.
  auto gif = artwork::ScaleCoverArt(write("flat.gif", cases[2].file));
  ASSERT_TRUE(gif);
  image::Image flat = decodePNG(*gif);
  // Steps by three samples, which holds because the loop above has checked that this GIF comes out
  // as RGB without alpha.
  for (std::size_t i = 0; i < flat.pixels.size(); i += 3) {
    ASSERT_EQ(flat.pixels[i], GIFRed(77));
    ASSERT_EQ(flat.pixels[i + 1], GIFGreen(77));
    ASSERT_EQ(flat.pixels[i + 2], GIFBlue(77));
  }
}

// A side of 2000 is its own target, but the picture is no PNG, so it is decoded whole and encoded
// without passing through the scaler.
TEST_F(ScaleCoverArtTest, JPEGWithinRangeIsReencodedUnscaled) {
  auto jpeg = JPEGFile(Pattern(2000, 2000, PixelFormat::RGB8));
  auto out = artwork::ScaleCoverArt(write("cover.jpg", jpeg));
  ASSERT_TRUE(out) << out.error().Message();
  image::Image png = decodePNG(*out);
  // The reference is the decoded JPEG, not the pattern it was made from, since JPEG compression
  // has already altered the pattern's samples.
  auto source = image::Decode(jpeg);
  ASSERT_TRUE(source);
  EXPECT_EQ(png.width, 2000u);
  EXPECT_EQ(png.height, 2000u);
  EXPECT_TRUE(png.pixels == source->image.pixels) << "the decoded JPEG's pixels, unchanged";
}

// Doubling 700 to 1400 sends an RGBA picture through the scaler; colour type 6 shows that the
// alpha channel was kept up to the encoder.
TEST_F(ScaleCoverArtTest, TransparencySurvivesScaling) {
  auto out = artwork::ScaleCoverArt(write("alpha.png", PNGFile(Pattern(700, 700, PixelFormat::RGBA8, true))));
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_EQ(colourType(*out), 6);
  EXPECT_EQ(decodePNG(*out).width, 1400u);
}

TEST_F(ScaleCoverArtTest, Failures) {
  auto png = PNGFile(Pattern(1400, 1400, PixelFormat::RGB8));
  auto jpeg = JPEGFile(Pattern(1400, 1400, PixelFormat::RGB8));
  // want is the start of the message. The truncated files stop at the format's prefix, so the
  // decoder's own wording after it is left open.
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
    // substr clips to the length of want, and a message shorter than want simply compares unequal.
    EXPECT_EQ(out.error().Message().substr(0, c.want.size()), c.want)
        << c.name << ": " << out.error().Message();
  }

  // A path that cannot be read has to be reported as a read failure, not as a damaged picture; the
  // full messages are compared here, path included.
  auto missing = artwork::ScaleCoverArt((dir_ / "missing.png").string());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "failed to read cover art: open " + (dir_ / "missing.png").string() +
                                           ": no such file or directory");
  auto directory = artwork::ScaleCoverArt(dir_.string());
  ASSERT_FALSE(directory);
  EXPECT_EQ(directory.error().Message(),
            "failed to read cover art: read " + dir_.string() + ": is a directory");
}

// The colour at the centre of each quadrant of a square picture, clockwise
// from the top left.
std::array<std::array<std::uint8_t, 3>, 4> quadrants(const image::Image& img) {
  // For a 3000-pixel side q is 750, so the sampled points are at 750 and 2250 on each axis, far
  // from the edges between quadrants where scaling blends the colours.
  const std::uint32_t q = img.width / 4, c = static_cast<std::uint32_t>(img.Channels());
  std::array<std::array<std::uint8_t, 3>, 4> out{};
  // Each pair is x then y. The order fixes the indices used by the tests: 0 top left, 1 top right,
  // 2 bottom right, 3 bottom left.
  const std::pair<std::uint32_t, std::uint32_t> at[] = {{q, q}, {3 * q, q}, {3 * q, 3 * q}, {q, 3 * q}};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::uint8_t* p = img.Row(at[i].second) + at[i].first * c;
    // Copies only the first three samples, so an alpha sample, if there is one, is ignored.
    out[i] = {p[0], p[1], p[2]};
  }
  return out;
}

// The two colours differ by 220 in the first sample and 210 in the third, so near()'s tolerance of
// 6 cannot take one for the other.
constexpr std::uint8_t kRed[] = {230, 20, 10};
constexpr std::uint8_t kBlue[] = {10, 40, 220};

// Near enough for JPEG's loss.
bool near(const std::array<std::uint8_t, 3>& got, const std::uint8_t (&want)[3]) {
  for (std::size_t c = 0; c < 3; ++c) {
    // The bytes are promoted to int before the subtraction, so a negative difference does not
    // wrap.
    if (std::abs(got[c] - want[c]) > 6) return false;
  }
  return true;
}

// Far above the old limit of 5120 a side: decoded row by row into the scaler,
// so only the 3000 x 3000 result and a few rows are ever held.
TEST_F(ScaleCoverArtTest, LargeSquaresAreScaledDownInBoundedMemory) {
  // An interlaced GIF of palette indices 200 in the top-left quadrant, 20 elsewhere.
  GIFFrame gif{6000, 6000, std::vector<std::uint8_t>(6000u * 6000u, 20), -1, true};
  // Row y starts at index y * 6000; filling 3000 entries in each of the first 3000 rows covers
  // exactly the top-left quadrant.
  for (std::uint32_t y = 0; y < 3000; ++y) std::fill_n(gif.indices.begin() + y * 6000, 3000, 200);
  const std::uint8_t gifCorner[] = {GIFRed(200), GIFGreen(200), GIFBlue(200)};
  const std::uint8_t gifRest[] = {GIFRed(20), GIFGreen(20), GIFBlue(20)};
  // The colours are held by reference and default to red on blue; only the GIF names its own,
  // because its colours come from the palette.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    const std::uint8_t (&corner)[3] = kRed;
    const std::uint8_t (&rest)[3] = kBlue;
  } cases[] = {
      {"8000 png", CornerPNG(8000, kRed, kBlue)},
      {"16384 png", CornerPNG(16384, kRed, kBlue)},
      {"8000 jpeg", CornerJPEG(8000, 8000, kRed, kBlue)},
      // Interlaced rows come from passes read at once, not from a picture held whole.
      {"6000 interlaced png", CornerPNG(6000, kRed, kBlue, true)},
      {"6000 interlaced gif", GIFFile(std::vector{gif}), gifCorner, gifRest},
  };
  // The file bytes are already built, so the 36,000,000 indices can go. Swapping with an empty
  // vector gives the memory back, which clear() need not do.
  std::vector<std::uint8_t>().swap(gif.indices);
  for (auto& c : cases) {
    const std::string path = write("big", c.file);
    // Frees each file once it is on disk, which is why the loop takes its cases by non-const
    // reference.
    std::vector<std::uint8_t>().swap(c.file);
    auto out = artwork::ScaleCoverArt(path);
    ASSERT_TRUE(out) << c.name << ": " << out.error().Message();
    image::Image img = decodePNG(*out);
    ASSERT_EQ(img.width, 3000u) << c.name;
    ASSERT_EQ(img.height, 3000u) << c.name;
    auto q = quadrants(img);
    EXPECT_TRUE(near(q[0], c.corner)) << c.name;
    EXPECT_TRUE(near(q[1], c.rest) && near(q[2], c.rest) && near(q[3], c.rest)) << c.name;
  }
}

// Scaling row by row as the file is decoded gives the very bytes of scaling
// the decoded picture held whole.
TEST_F(ScaleCoverArtTest, RowByRowScalingMatchesScalingTheWholePicture) {
  // Covers reduction, enlargement with alpha, and a JPEG. The targets repeat the limits that
  // ScaleCoverArt picks for these sides.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::uint32_t target;
  } cases[] = {
      {"3100 png", PNGFile(Pattern(3100, 3100, PixelFormat::RGB8)), 3000},
      {"700 translucent png", PNGFile(Pattern(700, 700, PixelFormat::RGBA8, true)), 1400},
      {"3300 jpeg", JPEGFile(Pattern(3300, 3300, PixelFormat::RGB8)), 3000},
  };
  for (const auto& c : cases) {
    auto out = artwork::ScaleCoverArt(write("cover", c.file));
    ASSERT_TRUE(out) << c.name << ": " << out.error().Message();
    auto source = image::Decode(c.file);
    ASSERT_TRUE(source) << c.name;
    auto whole = image::ScaleCatmullRom(source->image, c.target, c.target);
    ASSERT_TRUE(whole) << c.name;
    // Compares for exact equality: both ways use the same kernel on the same decoded rows, so no
    // tolerance is allowed.
    EXPECT_TRUE(decodePNG(*out).pixels == whole->pixels) << c.name;
  }
}

TEST_F(ScaleCoverArtTest, SizeLimitAndIncompletePNGs) {
  auto inRange = CornerPNG(1400, kRed, kBlue);
  // Takes the file by value, so inRange itself stays whole for the check at the end.
  auto withoutEnd = [](std::vector<std::uint8_t> png, std::size_t cut) {
    png.resize(png.size() - cut);
    return png;
  };
  auto endCRCDamaged = inRange;
  // Flips one bit in the last byte of the file, which belongs to the IEND chunk's CRC.
  endCRCDamaged.back() ^= 0x01;
  // IEND takes 12 bytes: 4 of length, 4 of type, no data and 4 of CRC. Cutting 12 removes the
  // chunk, cutting 3 leaves one CRC byte. The 20000x100 header shows that the square check comes
  // before the size limit.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    std::string want;
  } cases[] = {
      {"16385 square", PNGHeader(16385, 16385),
       "failed to decode cover art: png: image too large (16385x16385, limit 16384x16384)"},
      {"not square beats too large", PNGHeader(20000, 100), "cover art must be square (got 20000x100)"},
      {"1400 without IEND", withoutEnd(inRange, 12), "failed to decode cover art: png: "},
      {"1400 with IEND cut short", withoutEnd(inRange, 3), "failed to decode cover art: png: "},
      {"1400 with IEND damaged", endCRCDamaged, "failed to decode cover art: png: "},
  };
  for (const auto& c : cases) {
    auto out = artwork::ScaleCoverArt(write("cover.png", c.file));
    ASSERT_FALSE(out) << c.name;
    EXPECT_EQ(out.error().Message().substr(0, c.want.size()), c.want)
        << c.name << ": " << out.error().Message();
  }
  // The undamaged file passes, so the refusals above are due to the cuts and the flipped bit
  // alone.
  auto whole = artwork::ScaleCoverArt(write("cover.png", inRange));
  ASSERT_TRUE(whole) << whole.error().Message();
  EXPECT_TRUE(*whole == inRange);
}

// A JPEG stored sideways with an EXIF orientation comes out as viewers show
// it. The stored picture has its red quadrant at the top left.
TEST_F(ScaleCoverArtTest, JPEGsComeOutUpright) {
  const auto stored = CornerJPEG(64, 64, kRed, kBlue);
  // Orientation 3 is a half turn, which takes the red quadrant from 0 to 2; 6 is a quarter turn
  // clockwise, to 1; 8 is a quarter turn the other way, to 3. A damaged EXIF block counts as none,
  // so the cover is still accepted.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    int redQuadrant;  // clockwise from the top left
  } cases[] = {
      {"no EXIF", stored, 0},
      {"1", WithAPP1(stored, ExifOrientationBlock(1, true)), 0},
      {"3", WithAPP1(stored, ExifOrientationBlock(3, false)), 2},
      {"6", WithAPP1(stored, ExifOrientationBlock(6, true)), 1},
      {"8", WithAPP1(stored, ExifOrientationBlock(8, false)), 3},
      {"damaged EXIF", WithAPP1(stored, Bytes("Exif\0\0II*\0\x40\x00\x00\x00")), 0},
  };
  for (const auto& c : cases) {
    auto out = artwork::ScaleCoverArt(write("cover.jpg", c.file));
    ASSERT_TRUE(out) << c.name << ": " << out.error().Message();
    image::Image img = decodePNG(*out);
    ASSERT_EQ(img.width, 1400u) << c.name;
    auto q = quadrants(img);
    // Checks all four quadrants, so a picture with red in the right place and also elsewhere
    // fails.
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(near(q[i], i == c.redQuadrant ? kRed : kBlue)) << c.name << " quadrant " << i;
    }
  }
  // Unscaled too (within the range), and the square check sees the shown size.
  auto inRange = artwork::ScaleCoverArt(
      write("cover.jpg", WithAPP1(CornerJPEG(1600, 1600, kRed, kBlue), ExifOrientationBlock(8, true))));
  ASSERT_TRUE(inRange) << inRange.error().Message();
  EXPECT_TRUE(near(quadrants(decodePNG(*inRange))[3], kRed));
  auto oblong = artwork::ScaleCoverArt(
      write("cover.jpg", WithAPP1(CornerJPEG(48, 40, kRed, kBlue), ExifOrientationBlock(6, false))));
  ASSERT_FALSE(oblong);
  // Stored as 48x40, the picture is shown as 40x48 under orientation 6, and the message gives the
  // shown size.
  EXPECT_EQ(oblong.error().Message(), "cover art must be square (got 40x48)");
}

// The orientation is applied to the scaled picture, which for a square gives
// what turning the source first and scaling it would, within 1 in a sample:
// turned, the same taps are summed in another order.
TEST_F(ScaleCoverArtTest, TurningAfterScalingEqualsTurningBefore) {
  const auto jpeg = JPEGFile(Pattern(700, 700, PixelFormat::RGB8));
  auto source = image::Decode(jpeg);
  ASSERT_TRUE(source);
  // Starts at 2 because orientation 1 leaves the picture as stored.
  for (int o = 2; o <= 8; ++o) {
    const auto orientation = static_cast<image::Orientation>(o);
    auto out = artwork::ScaleCoverArt(
        write("cover.jpg", WithAPP1(jpeg, ExifOrientationBlock(static_cast<std::uint16_t>(o), o % 2 == 0))));
    ASSERT_TRUE(out) << o << ": " << out.error().Message();
    // A fresh copy for each orientation, since ApplyOrientation works in place and the turns would
    // otherwise add up.
    image::Image turned = source->image;
    // An error converts to true, so ASSERT_FALSE here means that the turn succeeded.
    ASSERT_FALSE(image::ApplyOrientation(turned, orientation));
    auto want = image::ScaleCatmullRom(turned, 1400, 1400);
    ASSERT_TRUE(want);
    const image::Image got = decodePNG(*out);
    // Must hold before the loop, which indexes both pictures by the size of one.
    ASSERT_EQ(got.pixels.size(), want->pixels.size());
    // Keeps the largest difference over all samples, so a failing orientation gives one message
    // instead of one for each differing sample.
    int worst = 0;
    for (std::size_t i = 0; i < got.pixels.size(); ++i) {
      worst = std::max(worst, std::abs(got.pixels[i] - want->pixels[i]));
    }
    EXPECT_LE(worst, 1) << "orientation " << o;
  }
}

}  // namespace
