// In-memory 8-bit pictures shared by the decoders, the scaler and the PNG encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace image {

// Channel layout of a picture's pixels: interleaved 8-bit samples, rows packed
// without padding. RGBA is straight (not premultiplied) alpha.
enum class PixelFormat { RGB8, RGBA8 };

constexpr std::size_t ChannelsOf(PixelFormat format) { return format == PixelFormat::RGBA8 ? 4 : 3; }

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::RGBA8;
  std::vector<std::uint8_t> pixels;

  std::size_t Channels() const { return ChannelsOf(format); }
  std::size_t Stride() const { return static_cast<std::size_t>(width) * Channels(); }
  const std::uint8_t* Row(std::uint32_t y) const { return pixels.data() + y * Stride(); }
  std::uint8_t* Row(std::uint32_t y) { return pixels.data() + y * Stride(); }
};

// A picture of the given size with every sample zero (for RGBA: fully transparent).
Image NewImage(std::uint32_t width, std::uint32_t height, PixelFormat format);

// True when the picture has no alpha channel or every pixel's alpha is 255.
bool IsOpaque(const Image& img);

// The largest side the decoders accept. A decoder checks the size that a file
// states before it allocates anything, so a small damaged or hostile file
// cannot make it ask for gigabytes. Decoded row by row, a picture of any size
// up to this takes memory for a few rows only.
inline constexpr std::uint32_t kMaxSide = 16384;
// The budget for a picture decoded whole into memory (Decode and the like;
// row-by-row decoding holds no picture), at 4 bytes a pixel.
inline constexpr std::uint64_t kMaxPixelBytes = 100ull * 1024 * 1024;

}  // namespace image
