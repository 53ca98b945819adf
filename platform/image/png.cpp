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

// One reading of the file through one libspng context. The check that the file
// ends with a complete IEND chunk needs the last bytes read.
struct Stream {
  std::unique_ptr<ByteSource> owned;  // for the extra readings of an interlaced file
  ByteSource* src = nullptr;
  Context ctx;
  std::array<std::uint8_t, 12> tail{};
  bool shortRead = false;

  // libspng asks for exactly `length` bytes at a time.
  static int read(spng_ctx*, void* user, void* dst, std::size_t length) {
    auto* self = static_cast<Stream*>(user);
    auto* bytes = static_cast<std::uint8_t*>(dst);
    auto n = ReadFull(*self->src, std::span(bytes, length));
    if (!n) return SPNG_IO_ERROR;
    self->keepTail(bytes, *n);
    if (*n != length) {
      self->shortRead = true;
      return SPNG_IO_EOF;
    }
    return 0;
  }

  void keepTail(const std::uint8_t* bytes, std::size_t n) {
    if (n >= tail.size()) {
      std::copy_n(bytes + n - tail.size(), tail.size(), tail.begin());
      return;
    }
    std::copy(tail.begin() + n, tail.end(), tail.begin());
    std::copy_n(bytes, n, tail.end() - n);
  }

  // A failure to read the file is reported as such, not as a damaged picture.
  errors::Error fail(const char* what, int code) const {
    if (auto err = src->Error()) return err;
    return spngError(what, code);
  }
};

errors::Result<std::unique_ptr<Stream>> openStream(ByteSource& src, std::unique_ptr<ByteSource> owned) {
  auto ctx = newContext();
  if (!ctx) return ctx.error();
  auto s = std::make_unique<Stream>();
  s->owned = std::move(owned);
  s->src = &src;
  s->ctx = std::move(*ctx);
  if (int rc = spng_set_png_stream(s->ctx.get(), Stream::read, s.get())) return s->fail("read", rc);
  return s;
}

// The seven passes of Adam7 interlacing: the first row and column of each, and
// the steps between rows and between columns.
struct Adam7Pass {
  std::uint32_t y0, x0, dy, dx;
};
constexpr Adam7Pass kAdam7[] = {{0, 0, 8, 8}, {0, 4, 8, 8}, {4, 0, 8, 4}, {0, 2, 4, 4},
                                {2, 0, 4, 2}, {0, 1, 2, 2}, {1, 0, 2, 1}};

// Rows come from libspng's progressive decoding, one at a time, straight into
// the caller's row.
//
// An interlaced file spreads every row over up to four of its seven passes,
// which follow one another in the file. Rather than hold the picture, it is
// read seven times at once, each reading kept at the start of its own pass
// (having decoded and dropped the passes before it): a row is then put
// together from the next scanline of each pass that holds part of it. That
// decodes about twice the data, in memory for seven decoders.
class PNGDecoder : public RowDecoder {
 public:
  static errors::Result<std::unique_ptr<RowDecoder>> Open(std::unique_ptr<detail::PeekedSource> src) {
    auto main = openStream(*src, nullptr);
    if (!main) return main.error();
    std::unique_ptr<PNGDecoder> d(new PNGDecoder(std::move(src), std::move(*main)));
    Stream& s = *d->main_;
    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(s.ctx.get(), &ihdr)) return s.fail("invalid header", rc);

    bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                 ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    // Looking for a transparency chunk reads every chunk before the image
    // data. A failure there is kept for Start, so that the size stated in the
    // header is known (and can be refused) whatever follows it.
    if (!alpha) {
      spng_trns trns{};
      int rc = spng_get_trns(s.ctx.get(), &trns);
      if (rc == 0) {
        alpha = true;
      } else if (rc != SPNG_ECHUNKAVAIL) {
        d->pending_ = s.fail("decode", rc);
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

 private:
  errors::Error start() override {
    if (auto err = detail::CheckSides("png", info_.width, info_.height)) return err;
    if (pending_) return pending_;
    if (auto err = startDecode(*main_)) return err;
    if (!interlaced_) return {};

    // Pass 1 holds the first pixel, so it is never empty: the first reading serves it.
    passes_[0] = main_.get();
    std::vector<std::uint8_t> scratch(RowBytes());
    for (std::size_t p = 1; p < 7; ++p) {
      if (info_.width <= kAdam7[p].x0 || info_.height <= kAdam7[p].y0) continue;  // an empty pass
      auto src = src_->Reopen();
      if (!src) return src.error();
      ByteSource& raw = **src;
      auto stream = openStream(raw, std::move(*src));
      if (!stream) return stream.error();
      Stream& s = **stream;
      spng_ihdr ihdr{};
      if (int rc = spng_get_ihdr(s.ctx.get(), &ihdr)) return s.fail("decode", rc);
      if (auto err = startDecode(s)) return err;
      for (;;) {
        spng_row_info row{};
        if (int rc = spng_get_row_info(s.ctx.get(), &row)) return s.fail("decode", rc);
        if (static_cast<std::size_t>(row.pass) >= p) break;
        if (int rc = spng_decode_row(s.ctx.get(), scratch.data(), scratch.size()))
          return s.fail("decode", rc);
      }
      passes_[p] = &s;
      extra_.push_back(std::move(*stream));
    }
    return {};
  }

  errors::Error readRow(std::span<std::uint8_t> row) override {
    if (next_ >= info_.height) return errors::New("png: no more rows");
    const std::uint32_t y = next_++;
    if (!interlaced_) return decodeRow(*main_, row, y == info_.height - 1);
    for (std::size_t p = 0; p < 7; ++p) {
      const Adam7Pass& pass = kAdam7[p];
      if (passes_[p] == nullptr || y < pass.y0 || (y - pass.y0) % pass.dy != 0) continue;
      Stream& s = *passes_[p];
      spng_row_info info{};
      if (int rc = spng_get_row_info(s.ctx.get(), &info)) return s.fail("decode", rc);
      if (static_cast<std::size_t>(info.pass) != p || info.row_num != y)
        return errors::New("png: decode: interlaced rows out of order");
      if (auto err = decodeRow(s, row, last_ == &s && y + pass.dy >= info_.height)) return err;
    }
    return {};
  }

  errors::Error finish() override {
    // What follows the image data, up to and including IEND, must be there
    // and intact: read by the reading that decoded the last pass.
    Stream& s = interlaced_ ? *last_ : *main_;
    if (int rc = spng_decode_chunks(s.ctx.get())) return s.fail("decode", rc);
    // libspng forgives a file that ends inside the IEND chunk's CRC; the last
    // bytes read must be the whole chunk (empty, so its CRC is fixed).
    static constexpr std::uint8_t kIEND[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    if (s.shortRead || !std::equal(std::begin(kIEND), std::end(kIEND), s.tail.begin())) {
      return errors::New("png: decode: the file does not end with a complete IEND chunk");
    }
    extra_.clear();
    return {};
  }

  PNGDecoder(std::unique_ptr<detail::PeekedSource> src, std::unique_ptr<Stream> main)
      : src_(std::move(src)), main_(std::move(main)) {}

  errors::Error startDecode(Stream& s) {
    if (int rc =
            spng_decode_image(s.ctx.get(), nullptr, 0, fmt_, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE)) {
      return s.fail("decode", rc);
    }
    last_ = &s;  // the readings start in pass order: the last one started serves the last pass
    return {};
  }

  // libspng gives "end of image" for the very last scanline of the file.
  errors::Error decodeRow(Stream& s, std::span<std::uint8_t> row, bool lastOfFile) {
    const int rc = spng_decode_row(s.ctx.get(), row.data(), row.size());
    if (rc != 0 && !(rc == SPNG_EOI && lastOfFile)) return s.fail("decode", rc);
    return {};
  }

  std::unique_ptr<detail::PeekedSource> src_;
  std::unique_ptr<Stream> main_;
  std::vector<std::unique_ptr<Stream>> extra_;
  std::array<Stream*, 7> passes_{};
  Stream* last_ = nullptr;
  int fmt_ = SPNG_FMT_RGB8;
  bool interlaced_ = false;
  errors::Error pending_;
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
