#include "internal/artwork/artwork.h"
#include <fmt/format.h>

#include "platform/files/files.h"
#include "platform/image/decode.h"
#include "platform/image/png.h"
#include "platform/image/scale.h"

namespace artwork {
namespace {

// No cover file is anywhere near this; a bigger one is refused rather than
// read into memory.
constexpr std::int64_t kMaxFileBytes = 256ll * 1024 * 1024;

std::uint32_t targetSide(std::uint32_t side) {
  if (side < kMinCoverSide) return kMinCoverSide;
  if (side > kMaxCoverSide) return kMaxCoverSide;
  return side;
}

}  // namespace

errors::Result<std::vector<std::uint8_t>> ScaleCoverArt(const std::string& path) {
  auto file = files::ReadBytes(path, kMaxFileBytes);
  if (!file) return errors::Wrap("failed to read cover art", file.error());

  auto decoded = image::Decode(*file);
  if (!decoded) return errors::Wrap("failed to decode cover art", decoded.error());
  const image::Image& picture = decoded->image;
  if (picture.width != picture.height) {
    return errors::New(fmt::format("cover art must be square (got {}x{})", picture.width, picture.height));
  }

  const std::uint32_t side = picture.width;
  const std::uint32_t target = targetSide(side);
  if (target == side && decoded->format == "png") return std::move(*file);
  // From here on only pixels are needed; give the file's memory back first.
  std::vector<std::uint8_t>().swap(*file);

  errors::Result<std::vector<std::uint8_t>> png = errors::New("no image");
  if (target == side) {
    png = image::EncodePNG(picture);
  } else {
    auto scaled = image::ScaleCatmullRom(picture, target, target);
    if (!scaled) return errors::Wrap("failed to encode scaled image", scaled.error());
    decoded->image = image::Image();  // the source is no longer needed
    png = image::EncodePNG(*scaled);
  }
  if (!png) return errors::Wrap("failed to encode scaled image", png.error());
  return std::move(*png);
}

}  // namespace artwork
