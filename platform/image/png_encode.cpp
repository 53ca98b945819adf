// PNG encoding: per-row filtering and zlib compression of strips of rows on
// several threads, joined into one zlib stream.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

#include <fmt/format.h>

#include "platform/image/png.h"
#include "platform/parallel/parallel.h"
#include "platform/scope/scope_exit.h"

namespace image {
namespace {

// About this many bytes of filtered data go into one strip: small enough to
// share a picture of a few megabytes among threads, big enough that the flush
// at each strip's end costs next to nothing.
constexpr std::size_t kStripBytes = 512 * 1024;
constexpr std::size_t kWindow = 32 * 1024;  // deflate's window: the dictionary primed into each strip
constexpr std::size_t kOutGrowth = 64 * 1024;

// How the picture's rows are laid out in the file.
struct Layout {
  const Image& img;
  bool dropAlpha;        // RGBA in memory, RGB in the file
  std::size_t bpp;       // bytes a pixel in the file
  std::size_t rowBytes;  // bytes a row in the file, without the filter byte
};

// Row y in the file's layout: straight from the picture, or packed into buf.
const std::uint8_t* fileRow(const Layout& l, std::uint32_t y, std::uint8_t* buf) {
  const std::uint8_t* src = l.img.Row(y);
  if (!l.dropAlpha) return src;
  for (std::uint32_t x = 0; x < l.img.width; ++x) {
    buf[x * 3 + 0] = src[x * 4 + 0];
    buf[x * 3 + 1] = src[x * 4 + 1];
    buf[x * 3 + 2] = src[x * 4 + 2];
  }
  return buf;
}

std::uint8_t paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
  if (pb <= pc) return static_cast<std::uint8_t>(b);
  return static_cast<std::uint8_t>(c);
}

// Filters one row with each of the five filters and keeps the one whose bytes,
// read as signed, have the smallest sum of absolute values (ties go to the
// simpler filter). out receives the filter type and the filtered bytes.
class RowFilter {
 public:
  explicit RowFilter(std::size_t rowBytes) {
    for (auto& c : candidates_) c.resize(rowBytes);
  }

  void Filter(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t n, std::size_t bpp,
              std::uint8_t* out) {
    std::uint8_t* f0 = candidates_[0].data();
    std::uint8_t* f1 = candidates_[1].data();
    std::uint8_t* f2 = candidates_[2].data();
    std::uint8_t* f3 = candidates_[3].data();
    std::uint8_t* f4 = candidates_[4].data();
    std::array<std::uint64_t, 5> sum{};
    auto cost = [](std::uint8_t v) {
      return static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(v)));
    };
    for (std::size_t i = 0; i < n; ++i) {
      const int x = cur[i];
      const int a = i >= bpp ? cur[i - bpp] : 0;
      const int b = prev[i];
      const int c = i >= bpp ? prev[i - bpp] : 0;
      f0[i] = static_cast<std::uint8_t>(x);
      f1[i] = static_cast<std::uint8_t>(x - a);
      f2[i] = static_cast<std::uint8_t>(x - b);
      f3[i] = static_cast<std::uint8_t>(x - ((a + b) >> 1));
      f4[i] = static_cast<std::uint8_t>(x - paeth(a, b, c));
      sum[0] += cost(f0[i]);
      sum[1] += cost(f1[i]);
      sum[2] += cost(f2[i]);
      sum[3] += cost(f3[i]);
      sum[4] += cost(f4[i]);
    }
    const auto best = static_cast<std::size_t>(std::min_element(sum.begin(), sum.end()) - sum.begin());
    out[0] = static_cast<std::uint8_t>(best);
    std::copy_n(candidates_[best].data(), n, out + 1);
  }

 private:
  std::array<std::vector<std::uint8_t>, 5> candidates_;
};

// One strip of rows, compressed as a piece of a raw deflate stream that ends
// byte-aligned (a sync flush), or with the final block for the last strip.
struct Strip {
  std::vector<std::uint8_t> data;
  uLong adler = 1;         // adler-32 of the strip's filtered bytes
  std::size_t length = 0;  // filtered bytes in the strip
  bool ok = false;
};

void compressStrip(const Layout& l, std::uint32_t r0, std::uint32_t r1, bool last, Strip& strip) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) return;
  scope::ScopeExit end([&zs] { deflateEnd(&zs); });

  const std::size_t filteredBytes = l.rowBytes + 1;
  std::vector<std::uint8_t> zero(l.rowBytes, 0), packA(l.dropAlpha ? l.rowBytes : 0),
      packB(l.dropAlpha ? l.rowBytes : 0), filtered(filteredBytes);
  RowFilter filter(l.rowBytes);
  std::size_t used = 0;
  strip.data.resize(std::min<std::size_t>((r1 - r0) * filteredBytes, kStripBytes) / 2 + kOutGrowth);

  auto pump = [&](const std::uint8_t* in, std::size_t n, int flush) {
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(n);
    int rc = Z_OK;
    do {
      if (strip.data.size() - used < kOutGrowth)
        strip.data.resize(strip.data.size() + std::max(kOutGrowth, used / 2));
      zs.next_out = strip.data.data() + used;
      zs.avail_out = static_cast<uInt>(strip.data.size() - used);
      rc = deflate(&zs, flush);
      used = strip.data.size() - zs.avail_out;
      if (rc == Z_STREAM_ERROR) return false;
    } while (zs.avail_in > 0 || zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    return true;
  };

  // The rows just before the strip are filtered again here, only to prime the
  // dictionary with the data that a single stream would have in its window.
  const std::uint32_t dictRows = static_cast<std::uint32_t>((kWindow + filteredBytes - 1) / filteredBytes);
  const std::uint32_t start = r0 - std::min(r0, dictRows);
  std::vector<std::uint8_t> dict;
  const std::uint8_t* prev = start == 0 ? zero.data() : fileRow(l, start - 1, packA.data());
  for (std::uint32_t y = start; y < r1; ++y) {
    std::uint8_t* buf = (prev == packA.data()) ? packB.data() : packA.data();
    const std::uint8_t* cur = fileRow(l, y, buf);
    filter.Filter(cur, prev, l.rowBytes, l.bpp, filtered.data());
    prev = cur;
    if (y < r0) {
      dict.insert(dict.end(), filtered.begin(), filtered.end());
      if (y + 1 == r0) {
        const std::size_t keep = std::min(dict.size(), kWindow);
        if (deflateSetDictionary(&zs, dict.data() + dict.size() - keep, static_cast<uInt>(keep)) != Z_OK)
          return;
      }
      continue;
    }
    strip.adler = adler32(strip.adler, filtered.data(), static_cast<uInt>(filteredBytes));
    strip.length += filteredBytes;
    if (!pump(filtered.data(), filteredBytes, Z_NO_FLUSH)) return;
  }
  if (!pump(nullptr, 0, last ? Z_FINISH : Z_SYNC_FLUSH)) return;
  strip.data.resize(used);
  strip.ok = true;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 24));
  out.push_back(static_cast<std::uint8_t>(v >> 16));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// Appends a chunk whose data is the concatenation of parts.
void putChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              std::initializer_list<std::span<const std::uint8_t>> parts) {
  std::size_t length = 0;
  for (auto p : parts) length += p.size();
  put32(out, static_cast<std::uint32_t>(length));
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  for (auto p : parts) out.insert(out.end(), p.begin(), p.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(length + 4))));
}

unsigned pickThreads(unsigned requested, std::size_t strips) {
  unsigned n = requested != 0 ? requested : std::min(8u, parallel::HardwareThreads());
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(n, strips)));
}

}  // namespace

errors::Result<std::vector<std::uint8_t>> EncodePNG(const Image& img, unsigned threads) try {
  if (img.width == 0 || img.height == 0) return errors::New("png: cannot encode an empty image");
  if (img.pixels.size() != img.Stride() * img.height) return errors::New("png: pixel buffer size mismatch");

  // Drop the alpha channel when it carries nothing: the file is smaller, and
  // some consumers reject pictures that have one.
  const bool dropAlpha = img.format == PixelFormat::RGBA8 && IsOpaque(img);
  const bool rgba = img.format == PixelFormat::RGBA8 && !dropAlpha;
  const std::size_t bpp = rgba ? 4 : 3;
  const Layout layout{img, dropAlpha, bpp, static_cast<std::size_t>(img.width) * bpp};

  const auto rowsPerStrip =
      static_cast<std::uint32_t>(std::max<std::size_t>(1, kStripBytes / (layout.rowBytes + 1)));
  const std::uint32_t stripCount = (img.height + rowsPerStrip - 1) / rowsPerStrip;
  std::vector<Strip> strips(stripCount);
  std::atomic<bool> outOfMemory{false};
  parallel::For(stripCount, pickThreads(threads, stripCount), [&](std::size_t s) {
    const auto r0 = static_cast<std::uint32_t>(s) * rowsPerStrip;
    const std::uint32_t r1 = std::min(img.height, r0 + rowsPerStrip);
    try {
      compressStrip(layout, r0, r1, s + 1 == stripCount, strips[s]);
    } catch (const std::bad_alloc&) {
      outOfMemory = true;
    }
  });
  if (outOfMemory) return errors::New("png: encode: out of memory");

  std::size_t total = 64;
  uLong adler = 1;
  for (const Strip& s : strips) {
    if (!s.ok) return errors::New("png: encode: compression failed");
    total += s.data.size() + 12;
    adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.length));
  }

  std::vector<std::uint8_t> out;
  out.reserve(total);
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, img.width);
  put32(ihdr, img.height);
  ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(rgba ? 6 : 2), 0, 0, 0});
  putChunk(out, "IHDR", {ihdr});

  // One IDAT per strip: the zlib header before the first, the adler-32 of the
  // whole stream after the last. (0x78 0x9C: deflate, 32 KiB window, default level.)
  static constexpr std::uint8_t kZlibHeader[] = {0x78, 0x9C};
  const std::uint8_t trailer[] = {static_cast<std::uint8_t>(adler >> 24),
                                  static_cast<std::uint8_t>(adler >> 16),
                                  static_cast<std::uint8_t>(adler >> 8), static_cast<std::uint8_t>(adler)};
  for (std::uint32_t s = 0; s < stripCount; ++s) {
    std::span<const std::uint8_t> head =
        s == 0 ? std::span<const std::uint8_t>(kZlibHeader) : std::span<const std::uint8_t>();
    std::span<const std::uint8_t> tail =
        s + 1 == stripCount ? std::span<const std::uint8_t>(trailer) : std::span<const std::uint8_t>();
    putChunk(out, "IDAT", {head, strips[s].data, tail});
    std::vector<std::uint8_t>().swap(strips[s].data);
  }
  putChunk(out, "IEND", {});
  return out;
} catch (const std::bad_alloc&) {
  return errors::New("png: encode: out of memory");
}

}  // namespace image
