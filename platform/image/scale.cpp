#include "platform/image/scale.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "platform/parallel/parallel.h"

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

  // One past the last source coordinate that destination coordinate i reads.
  std::uint32_t End(std::uint32_t i) const { return first[i] + count[i]; }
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
    axis.first[x] = static_cast<std::uint32_t>(std::max<std::int64_t>(first, 0));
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

// Adds one source row, times its weight, into an output row's accumulator (a
// full source width of floats). Alpha pictures are premultiplied as their
// samples are read.
template <std::size_t C, bool Premultiply>
void accumulate(float* acc, const std::uint8_t* row, std::size_t n, float wk) {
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

// Filters a finished accumulator horizontally into an output row.
template <std::size_t C, bool Premultiply>
void horizontalPass(const float* in, const Axis& xs, std::uint32_t width, std::uint8_t* out) {
  for (std::uint32_t x = 0; x < width; ++x) {
    const float* w = xs.weights.data() + xs.offset[x];
    const float* s = in + static_cast<std::size_t>(xs.first[x]) * C;
    float sum[C] = {};
    for (std::uint32_t k = 0; k < xs.count[x]; ++k, s += C) {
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

bool anyTranslucent(const std::uint8_t* rows, std::size_t bytes) {
  // Branch-free AND over the alpha samples lets the compiler vectorise the scan.
  std::uint8_t all = 0xFF;
  for (std::size_t i = 3; i < bytes; i += 4) all &= rows[i];
  return all != 0xFF;
}

// Below this many multiply-adds a batch is not worth starting threads for.
constexpr std::uint64_t kWorkPerThread = 1u << 20;
// Source rows are scaled in batches of about this many bytes.
constexpr std::size_t kBatchBytes = 4u << 20;

}  // namespace

// The vertical pass runs first, exactly as if the whole source were at hand:
// every output row has an accumulator a source row wide, into which its source
// rows are added in order as they arrive; once the last has been added the
// row is filtered horizontally and the accumulator reused. Only the output rows
// that the current batch touches have one, so memory stays a few rows deep.
struct Scaler::State {
  std::uint32_t srcWidth = 0, srcHeight = 0;
  std::size_t channels = 0, srcStride = 0;
  unsigned threads = 1;
  Axis xs, ys;
  bool premultiply = false;       // alpha filtered premultiplied
  bool watchTranslucent = false;  // RGBA whose alpha is not known yet: look at every batch
  Image dst;

  std::vector<std::uint8_t> batch;  // rows [received - batchRows, received)
  std::uint32_t batchCapacity = 0, batchRows = 0, received = 0;

  std::deque<std::vector<float>> acc;  // output rows [doneY, nextY)
  std::vector<std::vector<float>> spare;
  std::uint32_t doneY = 0, nextY = 0;

  // Scales source rows [r0, r0 + n), laid out `stride` bytes apart.
  void process(const std::uint8_t* rows, std::uint32_t r0, std::uint32_t n, std::size_t stride) {
    const std::uint32_t r1 = r0 + n;
    if (watchTranslucent && !premultiply) {
      for (std::uint32_t i = 0; i < n && !premultiply; ++i) {
        premultiply = anyTranslucent(rows + i * stride, srcStride);
      }
    }
    while (nextY < dst.height && ys.first[nextY] < r1) {
      if (spare.empty()) {
        acc.emplace_back(srcStride, 0.0f);
      } else {
        acc.push_back(std::move(spare.back()));
        spare.pop_back();
        std::fill(acc.back().begin(), acc.back().end(), 0.0f);
      }
      ++nextY;
    }

    const std::uint32_t touched = nextY - doneY;
    std::uint64_t work = 0;
    for (std::uint32_t y = doneY; y < nextY; ++y) {
      const std::uint32_t lo = std::max(ys.first[y], r0), hi = std::min(ys.End(y), r1);
      if (hi > lo) work += static_cast<std::uint64_t>(hi - lo) * srcStride;
      if (ys.End(y) <= r1) work += static_cast<std::uint64_t>(dst.width) * channels * (xs.count[0] + 1);
    }
    const auto byWork = static_cast<unsigned>(std::max<std::uint64_t>(1, work / kWorkPerThread));
    const unsigned threadCount = std::min(threads, byWork);

    auto one = [&](std::size_t i) {
      const std::uint32_t y = doneY + static_cast<std::uint32_t>(i);
      float* a = acc[i].data();
      const float* w = ys.weights.data() + ys.offset[y];
      const std::uint32_t lo = std::max(ys.first[y], r0), hi = std::min(ys.End(y), r1);
      const bool finished = ys.End(y) <= r1;
      if (channels == 3) {
        for (std::uint32_t k = lo; k < hi; ++k)
          accumulate<3, false>(a, rows + (k - r0) * stride, srcStride, w[k - ys.first[y]]);
        if (finished) horizontalPass<3, false>(a, xs, dst.width, dst.Row(y));
      } else if (premultiply) {
        for (std::uint32_t k = lo; k < hi; ++k)
          accumulate<4, true>(a, rows + (k - r0) * stride, srcStride, w[k - ys.first[y]]);
        if (finished) horizontalPass<4, true>(a, xs, dst.width, dst.Row(y));
      } else {
        for (std::uint32_t k = lo; k < hi; ++k)
          accumulate<4, false>(a, rows + (k - r0) * stride, srcStride, w[k - ys.first[y]]);
        if (finished) horizontalPass<4, false>(a, xs, dst.width, dst.Row(y));
      }
    };
    parallel::For(touched, threadCount, one);

    while (doneY < nextY && ys.End(doneY) <= r1) {
      spare.push_back(std::move(acc.front()));
      acc.pop_front();
      ++doneY;
    }
  }
};

Scaler::Scaler(std::unique_ptr<State> state) : state_(std::move(state)) {}
Scaler::~Scaler() = default;

errors::Result<std::unique_ptr<Scaler>> Scaler::New(std::uint32_t srcWidth, std::uint32_t srcHeight,
                                                    PixelFormat format, std::uint32_t width,
                                                    std::uint32_t height, unsigned threads) try {
  if (srcWidth == 0 || srcHeight == 0 || srcWidth > kMaxSide || srcHeight > kMaxSide) {
    return errors::New(fmt::format("scale: invalid source size {}x{}", srcWidth, srcHeight));
  }
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    return errors::New(fmt::format("scale: invalid target size {}x{}", width, height));
  }
  auto s = std::make_unique<State>();
  s->srcWidth = srcWidth;
  s->srcHeight = srcHeight;
  s->channels = ChannelsOf(format);
  s->srcStride = static_cast<std::size_t>(srcWidth) * s->channels;
  s->threads = threads != 0 ? threads : std::min(8u, parallel::HardwareThreads());
  s->xs = makeAxis(width, srcWidth);
  s->ys = makeAxis(height, srcHeight);
  s->watchTranslucent = format == PixelFormat::RGBA8;
  s->dst = NewImage(width, height, format);
  s->batchCapacity = static_cast<std::uint32_t>(std::clamp<std::size_t>(kBatchBytes / s->srcStride, 8, 256));
  return std::unique_ptr<Scaler>(new Scaler(std::move(s)));
} catch (const std::bad_alloc&) {
  return errors::New("scale: out of memory");
}

errors::Result<std::span<std::uint8_t>> Scaler::NextRow() try {
  State& s = *state_;
  if (s.received >= s.srcHeight) return errors::New("scale: more rows than the source has");
  if (s.batchRows == s.batchCapacity) {
    s.process(s.batch.data(), s.received - s.batchRows, s.batchRows, s.srcStride);
    s.batchRows = 0;
  }
  if (s.batch.empty()) s.batch.resize(std::min(s.batchCapacity, s.srcHeight) * s.srcStride);
  std::uint8_t* row = s.batch.data() + s.batchRows * s.srcStride;
  ++s.batchRows;
  ++s.received;
  return std::span<std::uint8_t>(row, s.srcStride);
} catch (const std::bad_alloc&) {
  return errors::New("scale: out of memory");
}

errors::Result<Image> Scaler::Finish() try {
  State& s = *state_;
  if (s.received != s.srcHeight) {
    return errors::New(fmt::format("scale: {} of {} source rows given", s.received, s.srcHeight));
  }
  if (s.batchRows > 0) s.process(s.batch.data(), s.received - s.batchRows, s.batchRows, s.srcStride);
  s.batchRows = 0;
  std::vector<std::uint8_t>().swap(s.batch);
  s.acc.clear();
  s.spare.clear();
  return std::move(s.dst);
} catch (const std::bad_alloc&) {
  return errors::New("scale: out of memory");
}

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
  auto scaler = Scaler::New(src.width, src.height, src.format, width, height, threads);
  if (!scaler) return scaler.error();
  // The rows are at hand: they are read in place, batch by batch, and whether
  // the picture has any translucent pixel is known before the first.
  Scaler::State& s = *(*scaler)->state_;
  s.watchTranslucent = false;
  s.premultiply = !IsOpaque(src);
  for (std::uint32_t r0 = 0; r0 < src.height; r0 += s.batchCapacity) {
    const std::uint32_t n = std::min(s.batchCapacity, src.height - r0);
    s.process(src.Row(r0), r0, n, src.Stride());
  }
  s.received = src.height;
  return (*scaler)->Finish();
} catch (const std::bad_alloc&) {
  return errors::New("scale: out of memory");
}

}  // namespace image
