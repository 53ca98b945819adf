#include "platform/image/png.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "platform/image/decoders_internal.h"
#include "platform/image/row_decoder.h"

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

errors::Result<Context> newContext() {
  Context ctx(spng_ctx_new(0));
  if (!ctx) return errors::New("png: out of memory");
  if (int rc = spng_set_chunk_limits(ctx.get(), kMaxChunkBytes, kMaxChunkBytes)) {
    return spngError("set limits", rc);
  }
  return ctx;
}

errors::Result<spng_ihdr> readHeader(spng_ctx* ctx) {
  spng_ihdr ihdr{};
  if (int rc = spng_get_ihdr(ctx, &ihdr)) return spngError("invalid header", rc);
  return ihdr;
}

// Rows come from libspng's progressive decoding, one at a time, straight into
// the caller's row. An interlaced file spreads every row over seven passes, so
// it is decoded whole first (within the budget for pictures held whole).
class PNGDecoder : public RowDecoder {
 public:
  static errors::Result<std::unique_ptr<RowDecoder>> Open(std::unique_ptr<detail::PeekedSource> src) {
    auto ctx = newContext();
    if (!ctx) return ctx.error();
    std::unique_ptr<PNGDecoder> d(new PNGDecoder(std::move(src), std::move(*ctx)));
    if (int rc = spng_set_png_stream(d->ctx_.get(), readStream, d.get())) return d->fail("read", rc);
    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(d->ctx_.get(), &ihdr)) return d->fail("invalid header", rc);

    bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                 ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    // Looking for a transparency chunk reads every chunk before the image
    // data. A failure there is kept for Start, so that the size stated in the
    // header is known (and can be refused) whatever follows it.
    if (!alpha) {
      spng_trns trns{};
      int rc = spng_get_trns(d->ctx_.get(), &trns);
      if (rc == 0) {
        alpha = true;
      } else if (rc != SPNG_ECHUNKAVAIL) {
        d->pending_ = d->fail("decode", rc);
      }
    }
    d->info_.width = ihdr.width;
    d->info_.height = ihdr.height;
    d->info_.format = alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    d->info_.name = "png";
    d->fmt_ = alpha ? SPNG_FMT_RGBA8 : SPNG_FMT_RGB8;
    d->interlaced_ = ihdr.interlace_method != SPNG_INTERLACE_NONE;
    return std::unique_ptr<RowDecoder>(std::move(d));
  }

  errors::Error Start() override {
    if (auto err = detail::CheckSides("png", info_.width, info_.height)) return err;
    if (pending_) return pending_;
    if (!interlaced_) {
      if (int rc =
              spng_decode_image(ctx_.get(), nullptr, 0, fmt_, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
        return fail("decode", rc);
      }
      return {};
    }
    if (auto err = detail::CheckHeldWhole("png", info_.width, info_.height)) return err;
    std::size_t size = 0;
    if (int rc = spng_decoded_image_size(ctx_.get(), fmt_, &size)) return fail("decode", rc);
    whole_.resize(size);
    if (int rc = spng_decode_image(ctx_.get(), whole_.data(), size, fmt_, SPNG_DECODE_TRNS)) {
      return fail("decode", rc);
    }
    return {};
  }

  errors::Error ReadRow(std::span<std::uint8_t> row) override {
    if (next_ >= info_.height) return errors::New("png: no more rows");
    if (interlaced_) {
      const std::size_t n = RowBytes();
      std::copy_n(whole_.data() + next_ * n, n, row.data());
      ++next_;
      return {};
    }
    const int rc = spng_decode_row(ctx_.get(), row.data(), row.size());
    if (rc != 0 && !(rc == SPNG_EOI && next_ + 1 == info_.height)) return fail("decode", rc);
    ++next_;
    return {};
  }

  errors::Error Finish() override {
    std::vector<std::uint8_t>().swap(whole_);
    // What follows the image data, up to and including IEND, must be there
    // and intact.
    if (int rc = spng_decode_chunks(ctx_.get())) return fail("decode", rc);
    // libspng forgives a file that ends inside the IEND chunk's CRC; the last
    // bytes read must be the whole chunk (empty, so its CRC is fixed).
    static constexpr std::uint8_t kIEND[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (shortRead_ || !std::equal(std::begin(kIEND), std::end(kIEND), tail_.begin())) {
      return errors::New("png: decode: the file does not end with a complete IEND chunk");
    }
    return {};
  }

 private:
  PNGDecoder(std::unique_ptr<detail::PeekedSource> src, Context ctx)
      : src_(std::move(src)), ctx_(std::move(ctx)) {}

  // libspng asks for exactly `length` bytes at a time.
  static int readStream(spng_ctx*, void* user, void* dst, std::size_t length) {
    auto* self = static_cast<PNGDecoder*>(user);
    auto* bytes = static_cast<std::uint8_t*>(dst);
    auto n = ReadFull(*self->src_, std::span(bytes, length));
    if (!n) return SPNG_IO_ERROR;
    self->keepTail(bytes, *n);
    if (*n != length) {
      self->shortRead_ = true;
      return SPNG_IO_EOF;
    }
    return 0;
  }

  // The last bytes read, for the check that the file ends with IEND.
  void keepTail(const std::uint8_t* bytes, std::size_t n) {
    if (n >= tail_.size()) {
      std::copy_n(bytes + n - tail_.size(), tail_.size(), tail_.begin());
      return;
    }
    std::copy(tail_.begin() + n, tail_.end(), tail_.begin());
    std::copy_n(bytes, n, tail_.end() - n);
  }

  // A failure to read the file is reported as such, not as a damaged picture.
  errors::Error fail(const char* what, int code) const {
    if (auto err = src_->Error()) return err;
    return spngError(what, code);
  }

  std::unique_ptr<detail::PeekedSource> src_;
  Context ctx_;
  int fmt_ = SPNG_FMT_RGB8;
  bool interlaced_ = false;
  errors::Error pending_;
  std::array<std::uint8_t, 12> tail_{};
  bool shortRead_ = false;
  std::vector<std::uint8_t> whole_;
  std::uint32_t next_ = 0;
};

}  // namespace

namespace detail {
errors::Result<std::unique_ptr<RowDecoder>> OpenPNG(std::unique_ptr<PeekedSource> src) {
  return PNGDecoder::Open(std::move(src));
}
}  // namespace detail

errors::Result<Dimensions> ReadPNGDimensions(std::span<const std::uint8_t> bytes) {
  auto ctx = newContext();
  if (!ctx) return ctx.error();
  if (int rc = spng_set_png_buffer(ctx->get(), bytes.data(), bytes.size())) return spngError("read", rc);
  auto ihdr = readHeader(ctx->get());
  if (!ihdr) return ihdr.error();
  return Dimensions{ihdr->width, ihdr->height};
}

errors::Result<Image> DecodePNG(std::span<const std::uint8_t> bytes) try {
  MemorySource src(bytes);
  auto decoder = OpenRowDecoder(src);
  if (!decoder) return decoder.error();
  if ((*decoder)->Info().name != "png") return errors::New("png: not a PNG file");
  return DecodeAllRows(**decoder);
} catch (const std::bad_alloc&) {
  return errors::New("png: out of memory");
}

}  // namespace image
