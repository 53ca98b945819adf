// Small pictures and encoded files for tests, made with the same libraries the
// decoders use (our PNG encoder, TurboJPEG, giflib).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/image/image.h"

namespace image::testing {

// A deterministic pattern; RGBA pictures get varying alpha when `translucent`.
Image Pattern(std::uint32_t width, std::uint32_t height, PixelFormat format, bool translucent = false);

// One colour everywhere.
Image Solid(std::uint32_t width, std::uint32_t height, PixelFormat format,
            std::span<const std::uint8_t> colour);

std::vector<std::uint8_t> PNGFile(const Image& img);

// A JPEG of an RGB8 picture (4:2:0 unless grey).
std::vector<std::uint8_t> JPEGFile(const Image& rgb, int quality = 90);
// The same picture in progressive scans: the same coefficients, so it decodes
// to the same pixels as JPEGFile at the same quality.
std::vector<std::uint8_t> ProgressiveJPEGFile(const Image& rgb, int quality = 90);
std::vector<std::uint8_t> GreyJPEGFile(std::uint32_t width, std::uint32_t height, std::uint8_t level);
// A CMYK JPEG from samples stored inverted (255 is no ink), one colour.
std::vector<std::uint8_t> CMYKJPEGFile(std::uint32_t width, std::uint32_t height,
                                       std::span<const std::uint8_t, 4> ink);

struct GIFFrame {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> indices;  // width * height palette indices
  int transparent = -1;
  bool interlaced = false;
};
// A GIF with a 256-entry global palette where entry i is (i, 255 - i, i / 2);
// several frames make an animation.
std::vector<std::uint8_t> GIFFile(std::span<const GIFFrame> frames);
// The colour the GIF palette above gives index i.
inline std::uint8_t GIFRed(std::uint8_t i) { return i; }
inline std::uint8_t GIFGreen(std::uint8_t i) { return static_cast<std::uint8_t>(255 - i); }
inline std::uint8_t GIFBlue(std::uint8_t i) { return static_cast<std::uint8_t>(i / 2); }

// A PNG signature and IHDR chunk (valid CRC) stating an RGB picture of the
// given size, and nothing else.
std::vector<std::uint8_t> PNGHeader(std::uint32_t width, std::uint32_t height);

// A square picture of side x side whose top-left quadrant (x and y below
// side / 2) is `corner` and the rest `rest`, both RGB. The rows are made and
// compressed one at a time, so a picture of any size takes memory for a row
// and the file only; flat colours keep the file small. A PNG can be
// interlaced (Adam7).
std::vector<std::uint8_t> CornerPNG(std::uint32_t side, const std::uint8_t (&corner)[3],
                                    const std::uint8_t (&rest)[3], bool interlaced = false);
// The picture as an interlaced (Adam7) PNG.
std::vector<std::uint8_t> InterlacedPNGFile(const Image& img);
std::vector<std::uint8_t> CornerJPEG(std::uint32_t width, std::uint32_t height,
                                     const std::uint8_t (&corner)[3], const std::uint8_t (&rest)[3]);

// The payload of an EXIF APP1 segment holding only an orientation tag, in
// big-endian ("MM") or little-endian ("II") byte order.
std::vector<std::uint8_t> ExifOrientationBlock(std::uint16_t orientation, bool bigEndian);
// The JPEG with an APP1 segment of the given payload right after SOI.
std::vector<std::uint8_t> WithAPP1(const std::vector<std::uint8_t>& jpeg,
                                   const std::vector<std::uint8_t>& payload);

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }
// Every byte of a string literal, embedded NULs included, without the final NUL.
template <std::size_t N>
std::vector<std::uint8_t> Bytes(const char (&literal)[N]) {
  return {literal, literal + N - 1};
}

}  // namespace image::testing
