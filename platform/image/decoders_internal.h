// What the format decoders share behind OpenRowDecoder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "platform/errors/error.h"
#include "platform/image/row_decoder.h"
#include "platform/image/source.h"

namespace image::detail {

// A source whose first bytes were read ahead to recognise the format; they
// are handed out again before the rest.
class PeekedSource : public ByteSource {
 public:
  explicit PeekedSource(ByteSource& inner) : inner_(inner) {}
  // Reads up to 8 bytes ahead and gives them.
  errors::Result<std::span<const std::uint8_t>> Peek();
  errors::Result<std::size_t> Read(std::span<std::uint8_t> dst) override;
  // A fresh reader of the whole input (the bytes read ahead included).
  errors::Result<std::unique_ptr<ByteSource>> Reopen() const override { return inner_.Reopen(); }

 private:
  ByteSource& inner_;
  std::array<std::uint8_t, 8> head_{};
  std::size_t headSize_ = 0;
  std::size_t headPos_ = 0;
};

errors::Result<std::unique_ptr<RowDecoder>> OpenPNG(std::unique_ptr<PeekedSource> src);
errors::Result<std::unique_ptr<RowDecoder>> OpenJPEG(std::unique_ptr<PeekedSource> src);
errors::Result<std::unique_ptr<RowDecoder>> OpenGIF(std::unique_ptr<PeekedSource> src);

// "FORMAT: image too large (WxH, limit 16384x16384)" for a side above kMaxSide.
errors::Error CheckSides(std::string_view format, std::uint32_t width, std::uint32_t height);
// The same for a picture that is held whole: above kMaxPixelBytes at 4 bytes a pixel.
errors::Error CheckHeldWhole(std::string_view format, std::uint32_t width, std::uint32_t height);

}  // namespace image::detail
