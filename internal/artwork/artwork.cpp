#include "internal/artwork/artwork.h"

#include <new>

#include <fmt/format.h>

#include "platform/files/files.h"
#include "platform/image/orient.h"
#include "platform/image/png.h"
#include "platform/image/row_decoder.h"
#include "platform/image/scale.h"
#include "platform/image/source.h"

namespace artwork {
namespace {

// A PNG handed on unchanged is read whole; no cover file in range is anywhere
// near this, and a bigger one is refused rather than read into memory.
constexpr std::int64_t kMaxFileBytes = 256ll * 1024 * 1024;

std::uint32_t targetSide(std::uint32_t side) {
  if (side < kMinCoverSide) return kMinCoverSide;
  if (side > kMaxCoverSide) return kMaxCoverSide;
  return side;
}

// A decoder that stopped because the file could not be read reports that, not
// a damaged picture.
errors::Error decodeFailure(const image::ByteSource& source, errors::Error err) {
  if (auto readErr = source.Error()) return errors::Wrap("failed to read cover art", readErr);
  return errors::Wrap("failed to decode cover art", std::move(err));
}

errors::Error encodeFailure(errors::Error err) {
  return errors::Wrap("failed to encode scaled image", std::move(err));
}

// The file's bytes, once the whole file has been decoded: every chunk, the
// image data and IEND must be there and intact before it is handed on as is.
errors::Result<std::vector<std::uint8_t>> passThrough(const std::string& path, std::uint32_t side) {
  auto bytes = files::ReadBytes(path, kMaxFileBytes);
  if (!bytes) return errors::Wrap("failed to read cover art", bytes.error());
  image::MemorySource source(*bytes);
  auto decoder = image::OpenRowDecoder(source);
  if (!decoder) return decodeFailure(source, decoder.error());
  const image::PictureInfo& info = (*decoder)->Info();
  if (info.name != "png" || info.width != side || info.height != side) {
    return errors::New("failed to decode cover art: the file changed while it was read");
  }
  if (auto err = image::VerifyAllRows(**decoder)) return decodeFailure(source, err);
  return std::move(*bytes);
}

// Decodes the picture row by row straight into the scaler, so that only a few
// source rows are held at any time, whatever the picture's size.
errors::Result<image::Image> decodeScaled(image::RowDecoder& decoder, const image::ByteSource& source,
                                          std::uint32_t target) {
  const image::PictureInfo& info = decoder.Info();
  if (auto err = decoder.Start()) return decodeFailure(source, err);
  auto scaler = image::Scaler::New(info.width, info.height, info.format, target, target);
  if (!scaler) return encodeFailure(scaler.error());
  for (std::uint32_t y = 0; y < info.height; ++y) {
    auto row = (*scaler)->NextRow();
    if (!row) return encodeFailure(row.error());
    if (auto err = decoder.ReadRow(*row)) return decodeFailure(source, err);
  }
  if (auto err = decoder.Finish()) return decodeFailure(source, err);
  auto scaled = (*scaler)->Finish();
  if (!scaled) return encodeFailure(scaled.error());
  return std::move(*scaled);
}

}  // namespace

errors::Result<std::vector<std::uint8_t>> ScaleCoverArt(const std::string& path) try {
  auto source = image::FileSource::Open(path);
  if (!source) return errors::Wrap("failed to read cover art", source.error());
  auto decoder = image::OpenRowDecoder(**source);
  if (!decoder) return decodeFailure(**source, decoder.error());
  const image::PictureInfo& info = (*decoder)->Info();

  // The picture as it is shown: a JPEG's EXIF orientation may turn it.
  const bool swapped = image::SwapsAxes(info.orientation);
  const std::uint32_t width = swapped ? info.height : info.width;
  const std::uint32_t height = swapped ? info.width : info.height;
  if (width != height) return errors::New(fmt::format("cover art must be square (got {}x{})", width, height));

  const std::uint32_t side = width;
  const std::uint32_t target = targetSide(side);
  if (target == side && info.name == "png") {
    decoder->reset();
    source->reset();
    return passThrough(path, side);
  }

  image::Image picture;
  if (target == side) {
    auto whole = image::DecodeAllRows(**decoder);
    if (!whole) return decodeFailure(**source, whole.error());
    picture = std::move(*whole);
  } else {
    auto scaled = decodeScaled(**decoder, **source, target);
    if (!scaled) return scaled.error();
    picture = std::move(*scaled);
  }
  // The picture is square, so turning it after scaling gives what turning
  // the source first would, and is done in place.
  if (auto err = image::ApplyOrientation(picture, info.orientation)) return encodeFailure(err);
  auto png = image::EncodePNG(picture);
  if (!png) return encodeFailure(png.error());
  return std::move(*png);
} catch (const std::bad_alloc&) {
  // The steps report their own failures; this is the last word for the
  // little memory taken between them.
  return errors::Wrap("failed to decode cover art", errors::New("out of memory"));
}

}  // namespace artwork
