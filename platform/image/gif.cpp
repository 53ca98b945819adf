#include "platform/image/gif.h"

#include <gif_lib.h>

#include <cstring>
#include <memory>
#include <new>

#include <fmt/format.h>

namespace image {
namespace {

struct Reader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

int readFromSpan(GifFileType* gif, GifByteType* dst, int length) {
  auto* r = static_cast<Reader*>(gif->UserData);
  if (length <= 0) return 0;
  std::size_t n = std::min(static_cast<std::size_t>(length), r->bytes.size() - r->pos);
  std::memcpy(dst, r->bytes.data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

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
constexpr Pass kSequential[] = {{0, 1}};

}  // namespace

errors::Result<Image> DecodeGIF(std::span<const std::uint8_t> bytes) try {
  Reader reader{bytes};
  int error = 0;
  GifFile gif(DGifOpen(&reader, readFromSpan, &error));
  if (!gif) return gifError(error);

  int transparent = -1;  // from the graphic control block before the frame
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return gifError(gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return errors::New("gif: no image in file");

    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif.get(), &code, &ext) == GIF_ERROR) return gifError(gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
        transparent = (ext[1] & 0x01) ? ext[4] : -1;
      }
      while (ext != nullptr) {
        if (DGifGetExtensionNext(gif.get(), &ext) == GIF_ERROR) return gifError(gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gifError(gif->Error);
    const GifImageDesc& desc = gif->Image;
    if (desc.Width <= 0 || desc.Height <= 0) return errors::New("gif: empty frame");
    const auto width = static_cast<std::uint32_t>(desc.Width);
    const auto height = static_cast<std::uint32_t>(desc.Height);
    if (width > kMaxSide || height > kMaxSide ||
        static_cast<std::uint64_t>(width) * height * 4 > kMaxPixelBytes) {
      return errors::New(fmt::format("gif: image too large ({}x{})", width, height));
    }
    const ColorMapObject* palette = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
    if (palette == nullptr || palette->Colors == nullptr) return errors::New("gif: no colour table");

    const bool alpha = transparent >= 0;
    Image img = NewImage(width, height, alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8);
    const std::size_t channels = img.Channels();
    std::vector<GifPixelType> line(width);
    for (const Pass& pass :
         desc.Interlace ? std::span<const Pass>(kInterlaced) : std::span<const Pass>(kSequential)) {
      for (std::uint32_t y = pass.start; y < height; y += pass.step) {
        if (DGifGetLine(gif.get(), line.data(), desc.Width) == GIF_ERROR) return gifError(gif->Error);
        std::uint8_t* out = img.Row(y);
        for (std::uint32_t x = 0; x < width; ++x, out += channels) {
          const int index = line[x];
          if (index >= palette->ColorCount) return errors::New("gif: pixel index outside the colour table");
          if (index == transparent) continue;  // stays transparent black
          const GifColorType& c = palette->Colors[index];
          out[0] = c.Red;
          out[1] = c.Green;
          out[2] = c.Blue;
          if (alpha) out[3] = 255;
        }
      }
    }
    return img;
  }
} catch (const std::bad_alloc&) {
  return errors::New("gif: out of memory");
}

}  // namespace image
