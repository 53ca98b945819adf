#include "platform/image/decode.h"

#include <algorithm>

#include "platform/image/gif.h"
#include "platform/image/jpeg.h"
#include "platform/image/png.h"

namespace image {
namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
  return bytes.size() >= magic.size() &&
         std::equal(magic.begin(), magic.end(), bytes.begin(),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

}  // namespace

std::string_view SniffFormat(std::span<const std::uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (startsWith(bytes, "\x89PNG\r\n\x1a\n"sv)) return "png";
  if (startsWith(bytes, "\xFF\xD8"sv)) return "jpeg";
  if (startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv)) return "gif";
  return {};
}

errors::Result<Decoded> Decode(std::span<const std::uint8_t> bytes) {
  const std::string_view format = SniffFormat(bytes);
  errors::Result<Image> img = errors::New("unknown image format");
  if (format == "png") {
    img = DecodePNG(bytes);
  } else if (format == "jpeg") {
    img = DecodeJPEG(bytes);
  } else if (format == "gif") {
    img = DecodeGIF(bytes);
  }
  if (!img) return img.error();
  return Decoded{std::move(*img), std::string(format)};
}

}  // namespace image
