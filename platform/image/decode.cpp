/*
 * Names a picture's format from its first bytes and decodes a whole file held in memory. Decode
 * does not go through SniffFormat: it reports the name the opened row decoder gives.
 */
#include "platform/image/decode.h"

#include <algorithm>

#include "platform/image/row_decoder.h"

namespace image {
namespace {

bool startsWith(std::span<const std::uint8_t> bytes, std::string_view magic) {
  // The length is tested first, since std::equal reads magic.size() bytes without looking for the
  // end of the input.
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
  MemorySource src(bytes);
  auto decoder = OpenRowDecoder(src);
  if (!decoder) return decoder.error();
  auto img = DecodeAllRows(**decoder);
  if (!img) return img.error();
  return Decoded{std::move(*img), (*decoder)->Info().name, (*decoder)->Info().orientation};
}

}  // namespace image
