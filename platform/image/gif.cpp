#include "platform/image/gif.h"

#include <gif_lib.h>

#include <array>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "platform/image/decoders_internal.h"
#include "platform/image/row_decoder.h"

namespace image {
namespace {

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

errors::Error gifError(int code) {
  const char* text = GifErrorString(code);
  return errors::New(fmt::format("gif: {}", text != nullptr ? text : "unknown error"));
}

// The rows of an interlaced frame arrive in four passes.
struct Pass {
  std::uint32_t start, step;
};
constexpr Pass kInterlaced[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

int readSource(GifFileType* gif, GifByteType* dst, int length) {
  auto* src = static_cast<ByteSource*>(gif->UserData);
  if (length <= 0) return 0;
  auto n = ReadFull(*src, std::span(dst, static_cast<std::size_t>(length)));
  return n ? static_cast<int>(*n) : 0;
}

// One reading of the file through giflib, up to the first frame's pixels.
struct Reading {
  std::unique_ptr<ByteSource> owned;  // for the extra readings of an interlaced frame
  ByteSource* src = nullptr;
  GifFile gif;
  int transparent = -1;  // from the graphic control block before the frame

  // A failure to read the file is reported as such, not as a damaged picture.
  errors::Error fail(int code) const {
    if (auto err = src->Error()) return err;
    return gifError(code);
  }

  errors::Error open(ByteSource& source) {
    src = &source;
    int error = 0;
    gif.reset(DGifOpen(src, readSource, &error));
    if (!gif) return fail(error);
    for (;;) {
      GifRecordType record = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return fail(gif->Error);
      if (record == TERMINATE_RECORD_TYPE) return errors::New("gif: no image in file");
      if (record == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return fail(gif->Error);
        if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
          transparent = (ext[1] & 0x01) ? ext[4] : -1;
        }
        while (ext != nullptr) {
          if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return fail(gif->Error);
        }
        continue;
      }
      if (record == IMAGE_DESC_RECORD_TYPE) break;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return fail(gif->Error);
    return {};
  }

  errors::Error readLine(GifPixelType* line, std::uint32_t width) {
    if (DGifGetLine(gif.get(), line, static_cast<int>(width)) == GIF_ERROR) return fail(gif->Error);
    return {};
  }
};

// The first picture of the file (an animation gives its first frame) at the
// frame's own size. Rows come from giflib's line decoding as they are asked
// for. An interlaced frame gives its rows in four passes, one after the other:
// the file is then read four times at once, each reading kept at the start of
// its own pass, and each row taken from the pass that holds it.
class GIFDecoder : public RowDecoder {
 public:
  static errors::Result<std::unique_ptr<RowDecoder>> Open(std::unique_ptr<detail::PeekedSource> src) {
    std::unique_ptr<GIFDecoder> d(new GIFDecoder(std::move(src)));
    if (auto err = d->main_.open(*d->src_)) return err;
    const GifImageDesc& desc = d->main_.gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0) return errors::New("gif: empty frame");
    d->palette_ = desc.ColorMap != nullptr ? desc.ColorMap : d->main_.gif->SColorMap;
    if (d->palette_ == nullptr || d->palette_->Colors == nullptr) return errors::New("gif: no colour table");
    d->info_.width = static_cast<std::uint32_t>(desc.Width);
    d->info_.height = static_cast<std::uint32_t>(desc.Height);
    d->info_.format = d->main_.transparent >= 0 ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    d->info_.name = "gif";
    d->interlaced_ = desc.Interlace;
    return std::unique_ptr<RowDecoder>(std::move(d));
  }

 private:
  errors::Error start() override {
    if (auto err = detail::CheckSides("gif", info_.width, info_.height)) return err;
    line_.resize(info_.width);
    passes_[0] = &main_;
    if (!interlaced_) return {};
    for (std::size_t p = 1; p < 4; ++p) {
      if (info_.height <= kInterlaced[p].start) continue;  // an empty pass
      auto src = src_->Reopen();
      if (!src) return src.error();
      auto& r = extra_.emplace_back(std::make_unique<Reading>());
      r->owned = std::move(*src);
      if (auto err = r->open(*r->owned)) return err;
      // Decode and drop the passes before this one.
      for (std::size_t q = 0; q < p; ++q) {
        for (std::uint32_t y = kInterlaced[q].start; y < info_.height; y += kInterlaced[q].step) {
          if (auto err = r->readLine(line_.data(), info_.width)) return err;
        }
      }
      passes_[p] = r.get();
    }
    return {};
  }

  errors::Error readRow(std::span<std::uint8_t> row) override {
    if (next_ >= info_.height) return errors::New("gif: no more rows");
    const std::uint32_t y = next_++;
    std::size_t pass = 0;
    if (interlaced_) {
      while (y < kInterlaced[pass].start || (y - kInterlaced[pass].start) % kInterlaced[pass].step != 0)
        ++pass;
    }
    if (auto err = passes_[pass]->readLine(line_.data(), info_.width)) return err;
    const std::size_t channels = ChannelsOf(info_.format);
    std::uint8_t* out = row.data();
    for (std::uint32_t x = 0; x < info_.width; ++x, out += channels) {
      const int index = line_[x];
      if (index >= palette_->ColorCount) return errors::New("gif: pixel index outside the colour table");
      if (index == main_.transparent) {  // transparent black
        for (std::size_t c = 0; c < channels; ++c) out[c] = 0;
        continue;
      }
      const GifColorType& c = palette_->Colors[index];
      out[0] = c.Red;
      out[1] = c.Green;
      out[2] = c.Blue;
      if (channels == 4) out[3] = 255;
    }
    return {};
  }

  // The rest of the file (later frames of an animation) is not needed.
  errors::Error finish() override {
    extra_.clear();
    return {};
  }

  explicit GIFDecoder(std::unique_ptr<detail::PeekedSource> src) : src_(std::move(src)) {}

  std::unique_ptr<detail::PeekedSource> src_;
  Reading main_;
  std::vector<std::unique_ptr<Reading>> extra_;
  std::array<Reading*, 4> passes_{};
  const ColorMapObject* palette_ = nullptr;
  bool interlaced_ = false;
  std::vector<GifPixelType> line_;
  std::uint32_t next_ = 0;
};

}  // namespace

namespace detail {
errors::Result<std::unique_ptr<RowDecoder>> OpenGIF(std::unique_ptr<PeekedSource> src) {
  return GIFDecoder::Open(std::move(src));
}
}  // namespace detail

errors::Result<Image> DecodeGIF(std::span<const std::uint8_t> bytes) try {
  MemorySource src(bytes);
  auto decoder = OpenRowDecoder(src);
  if (!decoder) return decoder.error();
  if ((*decoder)->Info().name != "gif") return errors::New("gif: not a GIF file");
  return DecodeAllRows(**decoder);
} catch (const std::bad_alloc&) {
  return errors::New("gif: out of memory");
}

}  // namespace image
