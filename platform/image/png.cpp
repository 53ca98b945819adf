#include "platform/image/png.h"

#include <spng.h>

#include <memory>
#include <new>

#include <fmt/format.h>

namespace image {
namespace {

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// Ancillary chunks (text, ICC profiles) are not needed for a picture's pixels;
// cap what libspng may hold for them so a compressed-text bomb stays small.
constexpr std::size_t kMaxChunkBytes = 64ull * 1024 * 1024;

errors::Error spngError(const char* what, int code) {
  return errors::New(fmt::format("png: {}: {}", what, spng_strerror(code)));
}

// A decoder context over the bytes. The picture size is checked by the caller
// once the header is read, before any pixel memory is taken.
errors::Result<Context> openDecoder(std::span<const std::uint8_t> bytes) {
  Context ctx(spng_ctx_new(0));
  if (!ctx) return errors::New("png: out of memory");
  if (int rc = spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkBytes)) {
    return spngError("set limits", rc);
  }
  if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) return spngError("read", rc);
  return ctx;
}

errors::Result<spng_ihdr> readHeader(spng_ctx* ctx) {
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx, &ihdr)) return spngError("invalid header", rc);
  return ihdr;
}

}  // namespace

errors::Result<Dimensions> ReadPNGDimensions(std::span<const std::uint8_t> bytes) {
  auto ctx = openDecoder(bytes);
  if (!ctx) return ctx.error();
  auto ihdr = readHeader(ctx->get());
  if (!ihdr) return ihdr.error();
  return Dimensions{ihdr->width, ihdr->height};
}

errors::Result<Image> DecodePNG(std::span<const std::uint8_t> bytes) try {
  auto opened = openDecoder(bytes);
  if (!opened) return opened.error();
  spng_ctx* ctx = opened->get();
  auto ihdr = readHeader(ctx);
  if (!ihdr) return ihdr.error();
  if (ihdr->width > kMaxSide || ihdr->height > kMaxSide ||
      static_cast<std::uint64_t>(ihdr->width) * ihdr->height * 4 > kMaxPixelBytes) {
    return errors::New(fmt::format("png: image too large ({}x{})", ihdr->width, ihdr->height));
  }

  bool alpha = ihdr->color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
               ihdr->color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
  if (!alpha) {
    spng_trns trns{};
    int rc = spng_get_trns(ctx, &trns);
    if (rc == 0) {
      alpha = true;
    } else if (rc != SPNG_ECHUNKAVAIL) {
      return spngError("decode", rc);
    }
  }

  Image img;
  img.width = ihdr->width;
  img.height = ihdr->height;
  img.format = alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8;
  const int fmt = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
  std::size_t size = 0;
  if (int rc = spng_decoded_image_size(ctx, fmt, &size)) return spngError("decode", rc);
  img.pixels.resize(size);
  if (int rc = spng_decode_image(ctx, img.pixels.data(), size, fmt, SPNG_DECODE_TRNS)) {
    return spngError("decode", rc);
  }
  return img;
} catch (const std::bad_alloc&) {
  return errors::New("png: out of memory");
}

}  // namespace image
