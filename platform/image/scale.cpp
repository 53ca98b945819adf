#include "platform/image/scale.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace image {
namespace {

constexpr double kSupport = 2.0;

// The taps of one axis: for each destination coordinate, the first source
// coordinate, how many follow it, and where its weights start in `weights`.
// The weights of one coordinate sum to one.
struct Axis {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::uint32_t> offset;
  std::vector<float> weights;
};

Axis makeAxis(std::uint32_t dst, std::uint32_t src) {
  const double scale = static_cast<double>(src) / dst;
  double halfWidth = kSupport;
  double argScale = 1.0;
  if (scale > 1.0) {  // shrinking: widen the kernel so no source pixel is skipped
    halfWidth *= scale;
    argScale = 1.0 / scale;
  }
  Axis axis;
  axis.first.resize(dst);
  axis.count.resize(dst);
  axis.offset.resize(dst);
  std::vector<double> w;
  for (std::uint32_t x = 0; x < dst; ++x) {
    const double center = (x + 0.5) * scale - 0.5;
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(center - halfWidth)));
    const auto hi = std::min<std::int64_t>(src, static_cast<std::int64_t>(std::ceil(center + halfWidth)) + 1);
    w.clear();
    std::int64_t first = -1;
    double total = 0;
    for (std::int64_t c = lo; c < hi; ++c) {
      const double t = std::abs(center - static_cast<double>(c)) * argScale;
      if (t >= kSupport) {
        if (first >= 0) break;  // past the window
        continue;
      }
      if (first < 0) first = c;
      const double weight = CatmullRom(t);
      w.push_back(weight);
      total += weight;
    }
    axis.first[x] = static_cast<std::uint32_t>(first);
    axis.count[x] = static_cast<std::uint32_t>(w.size());
    axis.offset[x] = static_cast<std::uint32_t>(axis.weights.size());
    for (double weight : w) axis.weights.push_back(static_cast<float>(weight / total));
  }
  return axis;
}

std::uint8_t toByte(float v) {
  v = std::clamp(v, 0.0f, 255.0f);
  return static_cast<std::uint8_t>(v + 0.5f);
}

// Scales rows [y0, y1) of the destination: first vertically into one
// full-width float row, then horizontally into the destination row. Alpha
// pictures are premultiplied as their samples are read.
template <std::size_t C, bool Premultiply>
class RowScaler {
 public:
  RowScaler(const Image& src, Image& dst, const Axis& xs, const Axis& ys)
      : src_(src), dst_(dst), xs_(xs), ys_(ys), column_(static_cast<std::size_t>(src.width) * C) {}

  void Run(std::uint32_t y) {
    verticalPass(y);
    horizontalPass(dst_.Row(y));
  }

 private:
  void verticalPass(std::uint32_t y) {
    std::fill(column_.begin(), column_.end(), 0.0f);
    const std::uint32_t first = ys_.first[y];
    const float* w = ys_.weights.data() + ys_.offset[y];
    const std::size_t n = column_.size();
    float* acc = column_.data();
    for (std::uint32_t k = 0; k < ys_.count[y]; ++k) {
      const std::uint8_t* row = src_.Row(first + k);
      const float wk = w[k];
      if constexpr (Premultiply) {
        const float wa = wk * (1.0f / 255.0f);
        for (std::size_t i = 0; i < n; i += 4) {
          const float a = row[i + 3];
          const float f = wa * a;
          acc[i + 0] += f * row[i + 0];
          acc[i + 1] += f * row[i + 1];
          acc[i + 2] += f * row[i + 2];
          acc[i + 3] += wk * a;
        }
      } else {
        for (std::size_t i = 0; i < n; ++i) acc[i] += wk * static_cast<float>(row[i]);
      }
    }
  }

  void horizontalPass(std::uint8_t* out) {
    const float* in = column_.data();
    for (std::uint32_t x = 0; x < dst_.width; ++x) {
      const float* w = xs_.weights.data() + xs_.offset[x];
      const float* s = in + static_cast<std::size_t>(xs_.first[x]) * C;
      float sum[C] = {};
      for (std::uint32_t k = 0; k < xs_.count[x]; ++k, s += C) {
        for (std::size_t c = 0; c < C; ++c) sum[c] += w[k] * s[c];
      }
      std::uint8_t* p = out + static_cast<std::size_t>(x) * C;
      if constexpr (Premultiply) {
        const float a = std::clamp(sum[3], 0.0f, 255.0f);
        if (a <= 0.0f) {
          p[0] = p[1] = p[2] = p[3] = 0;
          continue;
        }
        const float unpremultiply = 255.0f / a;
        for (std::size_t c = 0; c < 3; ++c) p[c] = toByte(std::min(sum[c], a) * unpremultiply);
        p[3] = toByte(a);
      } else {
        for (std::size_t c = 0; c < C; ++c) p[c] = toByte(sum[c]);
      }
    }
  }

  const Image& src_;
  Image& dst_;
  const Axis& xs_;
  const Axis& ys_;
  std::vector<float> column_;
};

// Rows are handed out in small blocks through a shared counter; every row is
// computed the same way whichever thread takes it, so the result is the same
// for any thread count.
// Gives false when a thread could not get its working memory.
template <std::size_t C, bool Premultiply>
bool scaleRows(const Image& src, Image& dst, const Axis& xs, const Axis& ys, unsigned threads) {
  constexpr std::uint32_t kBlock = 8;
  std::atomic<std::uint32_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    try {
      RowScaler<C, Premultiply> scaler(src, dst, xs, ys);
      for (;;) {
        const std::uint32_t y0 = next.fetch_add(kBlock, std::memory_order_relaxed);
        if (y0 >= dst.height) return;
        const std::uint32_t y1 = std::min(dst.height, y0 + kBlock);
        for (std::uint32_t y = y0; y < y1; ++y) scaler.Run(y);
      }
    } catch (const std::bad_alloc&) {
      failed = true;
      next = dst.height;  // the others stop at their next block
    }
  };
  {
    std::vector<std::jthread> pool;
    for (unsigned i = 1; i < threads; ++i) pool.emplace_back(work);
    work();
  }
  return !failed;
}

unsigned pickThreads(unsigned requested, const Image& dst) {
  unsigned n = requested;
  if (n == 0) n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  // Small pictures are not worth the thread start-up.
  const std::uint64_t work = static_cast<std::uint64_t>(dst.width) * dst.height;
  const auto byWork = static_cast<unsigned>(std::max<std::uint64_t>(1, work / (256 * 256)));
  return std::max(1u, std::min(n, byWork));
}

}  // namespace

double CatmullRom(double t) {
  t = std::abs(t);
  if (t < 1.0) return (1.5 * t - 2.5) * t * t + 1.0;
  if (t < 2.0) return ((-0.5 * t + 2.5) * t - 4.0) * t + 2.0;
  return 0.0;
}

errors::Result<Image> ScaleCatmullRom(const Image& src, std::uint32_t width, std::uint32_t height,
                                      unsigned threads) try {
  if (src.width == 0 || src.height == 0 || src.pixels.size() != src.Stride() * src.height) {
    return errors::New("scale: empty or malformed source picture");
  }
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    return errors::New(fmt::format("scale: invalid target size {}x{}", width, height));
  }
  const Axis xs = makeAxis(width, src.width);
  const Axis ys = makeAxis(height, src.height);
  Image dst;
  dst.width = width;
  dst.height = height;
  dst.format = src.format;
  dst.pixels.resize(dst.Stride() * height);
  const unsigned n = pickThreads(threads, dst);
  bool ok = false;
  if (src.format == PixelFormat::RGB8) {
    ok = scaleRows<3, false>(src, dst, xs, ys, n);
  } else if (IsOpaque(src)) {
    ok = scaleRows<4, false>(src, dst, xs, ys, n);
  } else {
    ok = scaleRows<4, true>(src, dst, xs, ys, n);
  }
  if (!ok) return errors::New("scale: out of memory");
  return dst;
} catch (const std::bad_alloc&) {
  return errors::New("scale: out of memory");
}

}  // namespace image
