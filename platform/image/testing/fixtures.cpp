#include "platform/image/testing/fixtures.h"

#include <gif_lib.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/image/png.h"

namespace image::testing {
namespace {

// A fixture that cannot be built is a broken test, not a case to handle: stop
// the test program with the reason.
[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fixture: %s\n", what.c_str());
  std::abort();
}

std::vector<std::uint8_t> compress(const std::uint8_t* pixels, int width, int height, int pixelFormat,
                                   int subsamp, int quality) {
  std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  if (tjCompress2(tj.get(), pixels, width, 0, height, pixelFormat, &jpeg, &size, subsamp, quality, 0) != 0) {
    fail(tjGetErrorStr2(tj.get()));
  }
  std::vector<std::uint8_t> out(jpeg, jpeg + size);
  tjFree(jpeg);
  return out;
}

int writeToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

}  // namespace

Image Pattern(std::uint32_t width, std::uint32_t height, PixelFormat format, bool translucent) {
  Image img = NewImage(width, height, format);
  const std::size_t c = img.Channels();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = img.Row(y) + x * c;
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1u, width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1u, height - 1));
      p[2] = static_cast<std::uint8_t>((x * 31 + y * 17) & 0xFF);
      if (c == 4) p[3] = translucent ? static_cast<std::uint8_t>((x * 13 + y * 7) & 0xFF) : 255;
    }
  }
  return img;
}

Image Solid(std::uint32_t width, std::uint32_t height, PixelFormat format,
            std::span<const std::uint8_t> colour) {
  Image img = NewImage(width, height, format);
  const std::size_t c = img.Channels();
  for (std::size_t i = 0; i < img.pixels.size(); ++i) img.pixels[i] = colour[i % c];
  return img;
}

std::vector<std::uint8_t> PNGFile(const Image& img) {
  auto png = EncodePNG(img);
  if (!png) fail(png.error().Message());
  return *png;
}

std::vector<std::uint8_t> JPEGFile(const Image& rgb, int quality) {
  if (rgb.format != PixelFormat::RGB8) fail("JPEG fixtures are RGB");
  return compress(rgb.pixels.data(), static_cast<int>(rgb.width), static_cast<int>(rgb.height), TJPF_RGB,
                  TJSAMP_420, quality);
}

std::vector<std::uint8_t> GreyJPEGFile(std::uint32_t width, std::uint32_t height, std::uint8_t level) {
  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height, level);
  return compress(grey.data(), static_cast<int>(width), static_cast<int>(height), TJPF_GRAY, TJSAMP_GRAY, 95);
}

std::vector<std::uint8_t> CMYKJPEGFile(std::uint32_t width, std::uint32_t height,
                                       std::span<const std::uint8_t, 4> ink) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = ink[i % 4];
  return compress(samples.data(), static_cast<int>(width), static_cast<int>(height), TJPF_CMYK, TJSAMP_444,
                  95);
}

std::vector<std::uint8_t> GIFFile(std::span<const GIFFrame> frames) {
  if (frames.empty()) fail("a GIF needs a frame");
  std::vector<std::uint8_t> out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, writeToVector, &error);
  if (gif == nullptr) fail(GifErrorString(error));
  std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> palette(GifMakeMapObject(256, nullptr),
                                                                     GifFreeMapObject);
  for (int i = 0; i < 256; ++i) {
    auto v = static_cast<std::uint8_t>(i);
    palette->Colors[i] = GifColorType{GIFRed(v), GIFGreen(v), GIFBlue(v)};
  }
  auto check = [&](int rc) {
    if (rc == GIF_ERROR) fail(GifErrorString(gif->Error));
  };
  EGifSetGifVersion(gif, true);
  check(EGifPutScreenDesc(gif, static_cast<int>(frames[0].width), static_cast<int>(frames[0].height), 8, 0,
                          palette.get()));
  for (const GIFFrame& f : frames) {
    if (f.transparent >= 0) {
      GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(f.transparent)};
      check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control));
    }
    check(EGifPutImageDesc(gif, 0, 0, static_cast<int>(f.width), static_cast<int>(f.height), f.interlaced,
                           nullptr));
    // Interlaced frames are written in pass order.
    std::vector<std::uint32_t> order;
    if (f.interlaced) {
      const std::uint32_t passes[4][2] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
      for (auto [start, step] : passes) {
        for (std::uint32_t y = start; y < f.height; y += step) order.push_back(y);
      }
    } else {
      for (std::uint32_t y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (std::uint32_t y : order) {
      std::vector<GifPixelType> line(f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
      check(EGifPutLine(gif, line.data(), static_cast<int>(f.width)));
    }
  }
  if (EGifCloseFile(gif, &error) == GIF_ERROR) fail(GifErrorString(error));
  return out;
}

}  // namespace image::testing
