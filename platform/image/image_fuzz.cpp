// libFuzzer target for the image decoders: any bytes must give a picture or an
// error, never a crash, a leak or a read out of bounds. Small pictures that
// decode are also scaled and re-encoded, which exercises the rest of the layer,
// and decoded again row by row straight into the row-by-row scaler, which
// must give the same picture.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/image/decode.h"
#include "platform/image/png.h"
#include "platform/image/row_decoder.h"
#include "platform/image/scale.h"
#include "platform/image/source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)image::ReadPNGDimensions(bytes);
  auto decoded = image::Decode(bytes);
  if (!decoded) return 0;
  const image::Image& img = decoded->image;
  if (img.pixels.size() != img.Stride() * img.height) __builtin_trap();
  if (static_cast<std::uint64_t>(img.width) * img.height > 256 * 256) return 0;
  const std::uint32_t width = img.width / 2 + 1, height = img.height + 3;
  auto scaled = image::ScaleCatmullRom(img, width, height, 1);
  if (!scaled) __builtin_trap();

  // The same file through the row decoder into the scaler. An RGBA picture
  // with translucent pixels below opaque rows may differ by rounding (it is
  // filtered as opaque until the first translucent row), so only the size and
  // the opaque case are held to the whole-picture result.
  image::MemorySource source(bytes);
  auto rows = image::OpenRowDecoder(source);
  if (!rows || (*rows)->Start()) __builtin_trap();
  auto scaler = image::Scaler::New(img.width, img.height, img.format, width, height, 1);
  if (!scaler) __builtin_trap();
  for (std::uint32_t y = 0; y < img.height; ++y) {
    auto row = (*scaler)->NextRow();
    if (!row || (*rows)->ReadRow(*row)) __builtin_trap();
  }
  if ((*rows)->Finish()) __builtin_trap();
  auto streamed = (*scaler)->Finish();
  if (!streamed || streamed->width != width || streamed->height != height) __builtin_trap();
  if (image::IsOpaque(img) && streamed->pixels != scaled->pixels) __builtin_trap();

  auto png = image::EncodePNG(*scaled);
  if (!png) __builtin_trap();
  auto again = image::DecodePNG(*png);
  if (!again || again->width != scaled->width || again->height != scaled->height) __builtin_trap();
  return 0;
}
