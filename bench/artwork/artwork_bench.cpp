// Benchmark driver for cover-art normalisation: ScaleCoverArt on one file,
// the PNG written out. With --stages it also reports how long decoding,
// scaling and encoding take on their own (to standard error).
//
//   artwork_bench IN OUT [--stages]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "internal/artwork/artwork.h"
#include "platform/image/decode.h"
#include "platform/image/png.h"
#include "platform/image/scale.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int stages(const std::string& in) {
  std::ifstream file(in, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  auto t = Clock::now();
  auto decoded = image::Decode(bytes);
  if (!decoded) return std::fprintf(stderr, "%s\n", decoded.error().Message().c_str()), 1;
  std::fprintf(stderr, "decode %s %ux%u: %.1f ms\n", decoded->format.c_str(), decoded->image.width,
               decoded->image.height, msSince(t));
  const std::uint32_t side = decoded->image.width;
  const std::uint32_t target = side < artwork::kMinCoverSide   ? artwork::kMinCoverSide
                               : side > artwork::kMaxCoverSide ? artwork::kMaxCoverSide
                                                               : side;
  t = Clock::now();
  auto scaled = image::ScaleCatmullRom(decoded->image, target, target);
  if (!scaled) return std::fprintf(stderr, "%s\n", scaled.error().Message().c_str()), 1;
  std::fprintf(stderr, "scale to %u: %.1f ms\n", target, msSince(t));
  t = Clock::now();
  auto png = image::EncodePNG(*scaled);
  if (!png) return std::fprintf(stderr, "%s\n", png.error().Message().c_str()), 1;
  std::fprintf(stderr, "encode: %.1f ms (%zu bytes)\n", msSince(t), png->size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s IN OUT [--stages]\n", argv[0]);
    return 2;
  }
  if (argc > 3 && std::string_view(argv[3]) == "--stages" && stages(argv[1]) != 0) return 1;
  auto png = artwork::ScaleCoverArt(argv[1]);
  if (!png) {
    std::fprintf(stderr, "%s\n", png.error().Message().c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return out ? 0 : 1;
}
