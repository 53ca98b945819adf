/*
 * Checks the scaler from several sides: against a slow, direct evaluation of the same filter, and
 * by properties that need no reference, such as identity at equal size, solid colour staying solid
 * and equal output for different thread counts. Most tests hand a whole picture to
 * ScaleCatmullRom; the last one drives Scaler through New, one NextRow per source row, then
 * Finish, and compares the two ways. Comparisons are exact wherever the arithmetic allows it, and
 * a tolerance of 1 is granted only for rounding.
 */
#include "platform/image/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

#include "platform/image/testing/fixtures.h"

namespace {

using image::PixelFormat;

TEST(Scale, KernelValues) {
  // The wanted values follow from the cubic: at 0.5 it is 1.5 * 0.125 - 2.5 * 0.25 + 1 = 0.5625,
  // and at 1.5 it is -0.0625, the negative lobe. The zeros at 1 and 2 are what make same-size
  // scaling an identity.
  struct Case {
    double t, want;
  } cases[] = {{0, 1}, {0.5, 0.5625}, {-0.5, 0.5625}, {1, 0}, {1.5, -0.0625}, {2, 0}, {3, 0}};
  for (auto c : cases) EXPECT_DOUBLE_EQ(image::CatmullRom(c.t), c.want) << "t=" << c.t;
}

// A direct two-dimensional evaluation of the same filter in double precision:
// the weight of a source pixel is the product of the kernel along each axis,
// normalised over the pixels inside the picture.
std::vector<double> reference(const image::Image& src, std::uint32_t w, std::uint32_t h) {
  const std::size_t c = src.Channels();
  std::vector<double> out(static_cast<std::size_t>(w) * h * c);
  // Weights of all n source pixels for output pixel i of dst along one axis. For n = 7, dst = 3, i
  // = 0: scale is 2.333, so the centre lies at 0.5 * 2.333 - 0.5 = 0.667, and arg = 0.429
  // stretches the kernel's reach from 2 to 4.67 source pixels. When enlarging, arg stays 1 and the
  // kernel keeps its width.
  auto weights = [](std::uint32_t dst, std::uint32_t n, std::uint32_t i) {
    const double scale = static_cast<double>(n) / dst;
    const double arg = scale > 1 ? 1 / scale : 1;
    const double center = (i + 0.5) * scale - 0.5;
    std::vector<double> wts(n);
    double total = 0;
    for (std::uint32_t k = 0; k < n; ++k) total += wts[k] = image::CatmullRom((center - k) * arg);
    // Near an edge part of the kernel lies outside the picture, so the weights found need not sum
    // to 1; without this division borders would come out too dark or too bright.
    for (double& v : wts) v /= total;
    return wts;
  };
  for (std::uint32_t y = 0; y < h; ++y) {
    auto wy = weights(h, src.height, y);
    for (std::uint32_t x = 0; x < w; ++x) {
      auto wx = weights(w, src.width, x);
      for (std::size_t ch = 0; ch < c; ++ch) {
        double sum = 0;
        for (std::uint32_t sy = 0; sy < src.height; ++sy) {
          for (std::uint32_t sx = 0; sx < src.width; ++sx) sum += wy[sy] * wx[sx] * src.Row(sy)[sx * c + ch];
        }
        // Stored neither rounded nor clamped: the negative lobes can push a sum below 0 or above
        // 255, and the caller deals with that.
        out[(static_cast<std::size_t>(y) * w + x) * c + ch] = sum;
      }
    }
  }
  return out;
}

TEST(Scale, MatchesDirectEvaluationUpAndDown) {
  // A fixed seed gives the same noise on each run, so a failing sample can be reproduced.
  std::mt19937 rng(42);
  struct Case {
    std::uint32_t sw, sh, dw, dh;
  } cases[] = {{7, 5, 3, 4}, {5, 5, 13, 13}, {16, 16, 5, 5}, {9, 31, 9, 7}, {1, 1, 4, 4}, {40, 3, 11, 8}};
  for (auto c : cases) {
    image::Image src = image::NewImage(c.sw, c.sh, PixelFormat::RGB8);
    for (auto& v : src.pixels) v = static_cast<std::uint8_t>(rng());
    auto scaled = image::ScaleCatmullRom(src, c.dw, c.dh, 1);
    ASSERT_TRUE(scaled) << scaled.error().Message();
    ASSERT_EQ(scaled->width, c.dw);
    ASSERT_EQ(scaled->height, c.dh);
    auto want = reference(src, c.dw, c.dh);
    for (std::size_t i = 0; i < want.size(); ++i) {
      // The reference gets the same limits as an 8-bit sample before comparing; the remaining
      // difference of 1 allows for rounding between the two computations.
      const double clamped = std::clamp(std::round(want[i]), 0.0, 255.0);
      ASSERT_NEAR(scaled->pixels[i], clamped, 1.0)
          << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " sample " << i;
    }
  }
}

TEST(Scale, SameSizeIsIdentityAndSolidStaysSolid) {
  for (auto format : {PixelFormat::RGB8, PixelFormat::RGBA8}) {
    // At equal size each output centre falls on a source centre, so the kernel is sampled at whole
    // distances only: 1 at 0 and 0 elsewhere.
    image::Image pattern = image::testing::Pattern(23, 17, format);
    auto same = image::ScaleCatmullRom(pattern, 23, 17);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->pixels, pattern.pixels);
  }
  // With transparency the colour of a fully transparent pixel is not kept
  // (premultiplied, it is zero); every other sample comes back.
  image::Image translucent = image::testing::Pattern(23, 17, PixelFormat::RGBA8, true);
  auto same = image::ScaleCatmullRom(translucent, 23, 17);
  ASSERT_TRUE(same);
  for (std::size_t i = 0; i < translucent.pixels.size(); i += 4) {
    if (translucent.pixels[i + 3] == 0) continue;
    for (std::size_t k = 0; k < 4; ++k) ASSERT_EQ(same->pixels[i + k], translucent.pixels[i + k]) << i / 4;
  }

  const std::uint8_t colour[] = {12, 200, 99, 255};
  for (auto format : {PixelFormat::RGB8, PixelFormat::RGBA8}) {
    image::Image solid = image::testing::Solid(300, 300, format, colour);
    // Side 1 gathers the whole picture into one pixel, 299 and 301 shift the sampling position
    // slightly from pixel to pixel, and 1400 enlarges. Weights that do not sum to 1 closely enough
    // would show as a changed sample in one of them.
    for (std::uint32_t side : {1u, 7u, 299u, 301u, 1400u}) {
      auto scaled = image::ScaleCatmullRom(solid, side, side);
      ASSERT_TRUE(scaled);
      for (std::size_t i = 0; i < scaled->pixels.size(); ++i) {
        ASSERT_EQ(scaled->pixels[i], colour[i % solid.Channels()]) << "side " << side << " sample " << i;
      }
    }
  }
}

TEST(Scale, ResultDoesNotDependOnThreadCount) {
  // Translucent input takes the premultiplied path, and the comparison has no tolerance, so
  // splitting the work must not change even the rounding.
  image::Image src = image::testing::Pattern(1000, 700, PixelFormat::RGBA8, true);
  auto one = image::ScaleCatmullRom(src, 640, 480, 1);
  auto many = image::ScaleCatmullRom(src, 640, 480, 7);
  ASSERT_TRUE(one && many);
  EXPECT_EQ(one->pixels, many->pixels);
}

// Fully transparent pixels carry colour that must not bleed into their
// neighbours: green is only ever present where alpha is zero.
TEST(Scale, TransparentPixelsLendNoColour) {
  image::Image src = image::NewImage(64, 64, PixelFormat::RGBA8);
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      std::uint8_t* p = src.Row(y) + x * 4;
      // A checkerboard of 8x8 squares: (0,0) gives 0 and is invisible, (8,0) gives 1 and is blue.
      // Kernels near a square's edge therefore cover both kinds of pixel.
      if ((x / 8 + y / 8) % 2 == 0) {
        p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 0;  // invisible green
      } else {
        p[0] = 0, p[1] = 0, p[2] = 255, p[3] = 255;  // opaque blue
      }
    }
  }
  for (std::uint32_t side : {20u, 150u}) {
    auto scaled = image::ScaleCatmullRom(src, side, side);
    ASSERT_TRUE(scaled);
    for (std::size_t i = 0; i < scaled->pixels.size(); i += 4) {
      const std::uint8_t* p = &scaled->pixels[i];
      // With no alpha left there is no colour to recover, so only visible pixels are compared.
      if (p[3] == 0) continue;
      ASSERT_EQ(p[1], 0) << "side " << side << " pixel " << i / 4;
      // Exact, because premultiplied blue equals alpha in every source pixel; dividing the
      // filtered blue by the filtered alpha gives full blue whatever the coverage.
      ASSERT_EQ(p[2], 255) << "side " << side << " pixel " << i / 4;
    }
  }
}

TEST(Scale, RefusesEmptyInputAndTargets) {
  image::Image src = image::testing::Pattern(4, 4, PixelFormat::RGB8);
  EXPECT_FALSE(image::ScaleCatmullRom(src, 0, 4));
  EXPECT_FALSE(image::ScaleCatmullRom(src, 4, 0));
  EXPECT_FALSE(image::ScaleCatmullRom(image::Image{}, 4, 4));
}

// Rows handed over one at a time give what scaling the picture held whole
// gives. An RGBA picture is filtered as opaque until its first translucent
// row, so one that turns translucent only lower down may differ by rounding
// (at most 1) above it; held whole, its opacity is known from the start.
TEST(Scale, RowByRowMatchesWholePicture) {
  image::Image lateAlpha = image::testing::Pattern(400, 300, PixelFormat::RGBA8);
  for (std::uint32_t y = 250; y < 300; ++y) {
    // Alpha is the low byte of x, so row 250 already holds both transparent (x = 0, 256) and
    // opaque (x = 255) pixels. The 250 rows above stay opaque.
    for (std::uint32_t x = 0; x < 400; ++x) lateAlpha.Row(y)[x * 4 + 3] = static_cast<std::uint8_t>(x);
  }
  struct Case {
    const char* name;
    image::Image src;
    std::uint32_t w, h;
    int tolerance;
  } cases[] = {
      {"rgb down", image::testing::Pattern(1000, 700, PixelFormat::RGB8), 333, 250, 0},
      {"rgb up", image::testing::Pattern(40, 30, PixelFormat::RGB8), 500, 420, 0},
      {"opaque rgba", image::testing::Pattern(640, 480, PixelFormat::RGBA8), 200, 900, 0},
      {"translucent rgba", image::testing::Pattern(640, 480, PixelFormat::RGBA8, true), 1000, 123, 0},
      {"rgba translucent below", lateAlpha, 150, 100, 1},
  };
  for (const auto& c : cases) {
    auto whole = image::ScaleCatmullRom(c.src, c.w, c.h, 3);
    ASSERT_TRUE(whole) << c.name;
    auto scaler = image::Scaler::New(c.src.width, c.src.height, c.src.format, c.w, c.h, 3);
    ASSERT_TRUE(scaler) << c.name;
    for (std::uint32_t y = 0; y < c.src.height; ++y) {
      auto row = (*scaler)->NextRow();
      ASSERT_TRUE(row) << c.name;
      // The span is good only until the next NextRow, so the row is copied in at once.
      std::copy_n(c.src.Row(y), c.src.Stride(), row->data());
    }
    // The refused extra row must leave the scaler usable: Finish is still expected to succeed
    // afterwards.
    EXPECT_FALSE((*scaler)->NextRow()) << c.name << ": a row more than the picture has";
    auto streamed = (*scaler)->Finish();
    ASSERT_TRUE(streamed) << c.name;
    ASSERT_EQ(streamed->pixels.size(), whole->pixels.size()) << c.name;
    int worst = 0;
    for (std::size_t i = 0; i < whole->pixels.size(); ++i) {
      worst = std::max(worst, std::abs(streamed->pixels[i] - whole->pixels[i]));
    }
    EXPECT_LE(worst, c.tolerance) << c.name;
  }

  auto early = image::Scaler::New(10, 10, PixelFormat::RGB8, 5, 5);
  ASSERT_TRUE(early);
  // A row counts as given once it has been asked for, even though nothing is written to it; hence
  // the "1 of 10" below.
  ASSERT_TRUE((*early)->NextRow());
  auto unfinished = (*early)->Finish();
  ASSERT_FALSE(unfinished);
  EXPECT_EQ(unfinished.error().Message(), "scale: 1 of 10 source rows given");
  EXPECT_FALSE(image::Scaler::New(16385, 10, PixelFormat::RGB8, 5, 5)) << "source above the side limit";
}

}  // namespace
