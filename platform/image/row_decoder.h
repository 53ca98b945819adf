// Row-by-row decoding: a picture's rows are handed out top to bottom as they
// are decoded, so a caller that consumes them as they come (the scaler) never
// holds the whole picture.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "platform/errors/error.h"
#include "platform/image/image.h"
#include "platform/image/orient.h"
#include "platform/image/source.h"

namespace image {

struct PictureInfo {
  std::uint32_t width = 0;  // as stored in the file
  std::uint32_t height = 0;
  PixelFormat format = PixelFormat::RGB8;  // of the rows handed out
  std::string name;                        // "png", "jpeg" or "gif"
  // How the stored picture is to be turned to be shown upright (a JPEG's EXIF
  // orientation; every other file is stored upright).
  Orientation orientation = Orientation::Upright;
};

class RowDecoder {
 public:
  virtual ~RowDecoder() = default;
  const PictureInfo& Info() const { return info_; }
  std::size_t RowBytes() const { return static_cast<std::size_t>(info_.width) * ChannelsOf(info_.format); }

  // Prepares the decoding of the pixels; refuses a picture with a side above
  // kMaxSide ("FORMAT: image too large (WxH, limit 16384x16384)"). Comes once,
  // before the first ReadRow.
  errors::Error Start() {
    return guard([this] { return start(); });
  }
  // Decodes the next row into row, which holds RowBytes() bytes.
  errors::Error ReadRow(std::span<std::uint8_t> row) {
    return guard([this, row] { return readRow(row); });
  }
  // After the last row: reads what follows the pixels and checks that the
  // file ends as its format requires (a PNG: every chunk up to IEND).
  errors::Error Finish() {
    return guard([this] { return finish(); });
  }

 protected:
  virtual errors::Error start() = 0;
  virtual errors::Error readRow(std::span<std::uint8_t> row) = 0;
  virtual errors::Error finish() = 0;

  PictureInfo info_;

 private:
  // Running out of memory is an error like any other, not an exception.
  template <class F>
  errors::Error guard(F&& step) {
    try {
      return step();
    } catch (const std::bad_alloc&) {
      return errors::New(info_.name + ": out of memory");
    }
  }
};

// Reads the header of the picture in src, its format recognised from the
// leading bytes ("unknown image format" for anything but PNG, JPEG and GIF).
// Nothing is taken for the pixels yet, so a stated size is not checked here.
// src must outlive the decoder.
errors::Result<std::unique_ptr<RowDecoder>> OpenRowDecoder(ByteSource& src);

// The whole picture, as stored (not turned upright): Start, every row, Finish.
// Refuses pictures above kMaxPixelBytes before taking their memory.
errors::Result<Image> DecodeAllRows(RowDecoder& decoder);

// Decodes every row and the end of the file, keeping nothing: the picture is
// known to decode completely.
errors::Error VerifyAllRows(RowDecoder& decoder);

}  // namespace image
