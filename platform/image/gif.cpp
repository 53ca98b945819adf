#include "platform/image/gif.h"

#include <gif_lib.h>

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

// The first picture of the file (an animation gives its first frame) at the
// frame's own size. Rows come from giflib's line decoding as they are asked
// for; an interlaced frame is read whole first, as palette indices.
class GIFDecoder : public RowDecoder {
 public:
  static errors::Result<std::unique_ptr<RowDecoder>> Open(std::unique_ptr<detail::PeekedSource> src) {
    std::unique_ptr<GIFDecoder> d(new GIFDecoder(std::move(src)));
    if (auto err = d->open()) return err;
    return std::unique_ptr<RowDecoder>(std::move(d));
  }

  errors::Error Start() override {
    if (auto err = detail::CheckSides("gif", info_.width, info_.height)) return err;
    line_.resize(info_.width);
    if (!interlaced_) return {};
    // Palette indices take one byte a pixel; hold no more than a picture held whole would take.
    if (auto err = detail::CheckHeldWhole("gif", info_.width, info_.height)) return err;
    indices_.resize(static_cast<std::size_t>(info_.width) * info_.height);
    for (const Pass& pass : kInterlaced) {
      for (std::uint32_t y = pass.start; y < info_.height; y += pass.step) {
        if (auto err = readLine(indices_.data() + static_cast<std::size_t>(y) * info_.width)) return err;
      }
    }
    return {};
  }

  errors::Error ReadRow(std::span<std::uint8_t> row) override {
    if (next_ >= info_.height) return errors::New("gif: no more rows");
    const GifPixelType* line = line_.data();
    if (interlaced_) {
      line = indices_.data() + static_cast<std::size_t>(next_) * info_.width;
    } else if (auto err = readLine(line_.data())) {
      return err;
    }
    ++next_;
    const std::size_t channels = ChannelsOf(info_.format);
    std::uint8_t* out = row.data();
    for (std::uint32_t x = 0; x < info_.width; ++x, out += channels) {
      const int index = line[x];
      if (index >= palette_->ColorCount) return errors::New("gif: pixel index outside the colour table");
      if (index == transparent_) {  // transparent black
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
  errors::Error Finish() override { return {}; }

 private:
  explicit GIFDecoder(std::unique_ptr<detail::PeekedSource> src) : src_(std::move(src)) {}

  static int readSource(GifFileType* gif, GifByteType* dst, int length) {
    auto* self = static_cast<GIFDecoder*>(gif->UserData);
    if (length <= 0) return 0;
    auto n = ReadFull(*self->src_, std::span(dst, static_cast<std::size_t>(length)));
    return n ? static_cast<int>(*n) : 0;
  }

  errors::Error fail(int code) const {
    if (auto err = src_->Error()) return err;
    return gifError(code);
  }

  errors::Error open() {
    int error = 0;
    gif_.reset(DGifOpen(this, readSource, &error));
    if (!gif_) return fail(error);
    for (;;) {
      GifRecordType record = UNDEFINED_RECORD_TYPE;
      if (DGifGetRecordType(gif_.get(), &record) == GIF_ERROR) return fail(gif_->Error);
      if (record == TERMINATE_RECORD_TYPE) return errors::New("gif: no image in file");
      if (record == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif_.get(), &code, &ext) == GIF_ERROR) return fail(gif_->Error);
        // The graphic control block before the frame names its transparent index.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
          transparent_ = (ext[1] & 0x01) ? ext[4] : -1;
        }
        while (ext != nullptr) {
          if (DGifGetExtensionNext(gif_.get(), &ext) == GIF_ERROR) return fail(gif_->Error);
        }
        continue;
      }
      if (record == IMAGE_DESC_RECORD_TYPE) break;
    }
    if (DGifGetImageDesc(gif_.get()) == GIF_ERROR) return fail(gif_->Error);
    const GifImageDesc& desc = gif_->Image;
    if (desc.Width <= 0 || desc.Height <= 0) return errors::New("gif: empty frame");
    palette_ = desc.ColorMap != nullptr ? desc.ColorMap : gif_->SColorMap;
    if (palette_ == nullptr || palette_->Colors == nullptr) return errors::New("gif: no colour table");
    info_.width = static_cast<std::uint32_t>(desc.Width);
    info_.height = static_cast<std::uint32_t>(desc.Height);
    info_.format = transparent_ >= 0 ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    info_.name = "gif";
    interlaced_ = desc.Interlace;
    return {};
  }

  errors::Error readLine(GifPixelType* line) {
    if (DGifGetLine(gif_.get(), line, static_cast<int>(info_.width)) == GIF_ERROR) return fail(gif_->Error);
    return {};
  }

  std::unique_ptr<detail::PeekedSource> src_;
  GifFile gif_;
  const ColorMapObject* palette_ = nullptr;
  int transparent_ = -1;
  bool interlaced_ = false;
  std::vector<GifPixelType> line_;
  std::vector<GifPixelType> indices_;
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
