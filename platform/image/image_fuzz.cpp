// libFuzzer target for the image decoders: any bytes must give a picture or an
// error, never a crash, a leak or a read out of bounds. Small pictures that
// decode are also scaled and re-encoded, which exercises the rest of the layer.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image/decode.h"
#include "platform/image/png.h"
#include "platform/image/scale.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)image::ReadPNGDimensions(bytes);
  auto decoded = image::Decode(bytes);
  if (!decoded) return 0;
  const image::Image& img = decoded->image;
  if (img.pixels.size() != img.Stride() * img.height) __builtin_trap();
  if (static_cast<std::uint64_t>(img.width) * img.height > 256 * 256) return 0;
  auto scaled = image::ScaleCatmullRom(img, img.width / 2 + 1, img.height + 3, 1);
  if (!scaled) __builtin_trap();
  auto png = image::EncodePNG(*scaled);
  if (!png) __builtin_trap();
  auto again = image::DecodePNG(*png);
  if (!again || again->width != scaled->width || again->height != scaled->height) __builtin_trap();
  return 0;
}
