#include "platform/image/image.h"

namespace image {

Image NewImage(std::uint32_t width, std::uint32_t height, PixelFormat format) {
  Image img;
  img.width = width;
  img.height = height;
  img.format = format;
  img.pixels.assign(static_cast<std::size_t>(width) * height * ChannelsOf(format), 0);
  return img;
}

bool IsOpaque(const Image& img) {
  if (img.format != PixelFormat::RGBA8) return true;
  const std::uint8_t* p = img.pixels.data();
  const std::size_t n = img.pixels.size();
  // Branch-free AND over the alpha samples lets the compiler vectorise the scan.
  std::uint8_t all = 0xFF;
  for (std::size_t i = 3; i < n; i += 4) all &= p[i];
  return all == 0xFF;
}

}  // namespace image
