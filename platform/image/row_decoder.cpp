/*
 * Opens a picture with the decoder its leading bytes call for, and runs decoders from start to
 * end. Opening peeks at the head of the source through a wrapper that later replays those bytes to
 * the decoder. Both whole-picture loops keep the order Start, rows, Finish and stop at the first
 * error.
 */
#include "platform/image/row_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "platform/image/decode.h"
#include "platform/image/decoders_internal.h"

namespace image {
namespace detail {

// headPos_ is left alone, so Read hands out these same bytes again. The returned span points into
// head_ and must not outlive this object.
errors::Result<std::span<const std::uint8_t>> PeekedSource::Peek() {
  auto n = ReadFull(inner_, head_);
  if (!n) {
    error_ = n.error();
    return n.error();
  }
  headSize_ = *n;
  return std::span<const std::uint8_t>(head_.data(), headSize_);
}

errors::Result<std::size_t> PeekedSource::Read(std::span<std::uint8_t> dst) {
  // What is left of the head goes first and the inner source is asked for the rest: with 6 head
  // bytes left and room for 20, it is asked for 14.
  std::size_t done = std::min(dst.size(), headSize_ - headPos_);
  std::memcpy(dst.data(), head_.data() + headPos_, done);
  headPos_ += done;
  if (done == dst.size()) return done;
  auto n = inner_.Read(dst.subspan(done));
  if (!n) {
    error_ = n.error();
    return n.error();
  }
  return done + *n;
}

errors::Error CheckSides(std::string_view format, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0)
    return errors::New(fmt::format("{}: empty image ({}x{})", format, width, height));
  if (width <= kMaxSide && height <= kMaxSide) return {};
  return errors::New(
      fmt::format("{}: image too large ({}x{}, limit {}x{})", format, width, height, kMaxSide, kMaxSide));
}

errors::Error CheckHeldWhole(std::string_view format, std::uint32_t width, std::uint32_t height) {
  if (auto err = CheckSides(format, width, height)) return err;
  // Four bytes are charged for each pixel whatever the format, so a 1000x1000 RGB picture counts
  // as 4,000,000 bytes although its samples take 3,000,000.
  if (static_cast<std::uint64_t>(width) * height * 4 <= kMaxPixelBytes) return {};
  return errors::New(fmt::format("{}: image too large to hold whole ({}x{}, limit {} MiB of pixels)", format,
                                 width, height, kMaxPixelBytes >> 20));
}

}  // namespace detail

errors::Result<std::unique_ptr<RowDecoder>> OpenRowDecoder(ByteSource& src) try {
  auto peeked = std::make_unique<detail::PeekedSource>(src);
  auto head = peeked->Peek();
  if (!head) return head.error();
  const std::string_view format = SniffFormat(*head);
  if (format == "png") return detail::OpenPNG(std::move(peeked));
  if (format == "jpeg") return detail::OpenJPEG(std::move(peeked));
  if (format == "gif") return detail::OpenGIF(std::move(peeked));
  return errors::New("unknown image format");
} catch (const std::bad_alloc&) {
  return errors::New("image: out of memory");
}

errors::Result<Image> DecodeAllRows(RowDecoder& decoder) try {
  const PictureInfo& info = decoder.Info();
  if (auto err = detail::CheckHeldWhole(info.name, info.width, info.height)) return err;
  if (auto err = decoder.Start()) return err;
  Image img = NewImage(info.width, info.height, info.format);
  for (std::uint32_t y = 0; y < img.height; ++y) {
    if (auto err = decoder.ReadRow(std::span(img.Row(y), img.Stride()))) return err;
  }
  if (auto err = decoder.Finish()) return err;
  return img;
} catch (const std::bad_alloc&) {
  // The handler of a function try block cannot see the body's locals, so the name is fetched from
  // the decoder again.
  return errors::New(fmt::format("{}: out of memory", decoder.Info().name));
}

errors::Error VerifyAllRows(RowDecoder& decoder) try {
  if (auto err = decoder.Start()) return err;
  // One row buffer is reused throughout, so CheckHeldWhole is not applied here; Start has refused
  // sides above kMaxSide before the buffer is allocated.
  std::vector<std::uint8_t> row(decoder.RowBytes());
  for (std::uint32_t y = 0; y < decoder.Info().height; ++y) {
    if (auto err = decoder.ReadRow(row)) return err;
  }
  return decoder.Finish();
} catch (const std::bad_alloc&) {
  return errors::New(fmt::format("{}: out of memory", decoder.Info().name));
}

}  // namespace image
