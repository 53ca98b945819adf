#include "platform/image/jpeg.h"

#include <turbojpeg.h>

#include <limits>
#include <memory>
#include <new>

#include <fmt/format.h>

namespace image {
namespace {

struct HandleDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using Handle = std::unique_ptr<void, HandleDeleter>;

errors::Error tjError(const char* what, tjhandle handle) {
  return errors::New(fmt::format("jpeg: {}: {}", what, tjGetErrorStr2(handle)));
}

// Warnings (premature end of data, corrupt entropy data) stop the decode, and a
// progressive file may not have an absurd number of scans.
constexpr int kFlags = TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS;

}  // namespace

errors::Result<Image> DecodeJPEG(std::span<const std::uint8_t> bytes) try {
  if (bytes.size() > std::numeric_limits<unsigned long>::max()) return errors::New("jpeg: input too large");
  Handle handle(tjInitDecompress());
  if (!handle) return errors::New("jpeg: cannot create decoder");
  auto* tj = handle.get();

  int width = 0, height = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj, bytes.data(), bytes.size(), &width, &height, &subsamp, &colorspace) != 0) {
    return tjError("invalid header", tj);
  }
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > kMaxSide ||
      static_cast<std::uint32_t>(height) > kMaxSide ||
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4 > kMaxPixelBytes) {
    return errors::New(fmt::format("jpeg: image too large ({}x{})", width, height));
  }

  const bool cmyk = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
  Image img;
  img.width = static_cast<std::uint32_t>(width);
  img.height = static_cast<std::uint32_t>(height);
  img.format = PixelFormat::RGB8;
  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);

  if (!cmyk) {
    img.pixels.resize(pixels * 3);
    if (tjDecompress2(tj, bytes.data(), bytes.size(), img.pixels.data(), width, 0, height, TJPF_RGB,
                      kFlags) != 0) {
      return tjError("decode", tj);
    }
    return img;
  }

  // TurboJPEG hands CMYK samples over as stored; in Adobe files they are
  // inverted (255 is no ink), so each channel times K over 255 gives RGB.
  std::vector<std::uint8_t> ink(pixels * 4);
  if (tjDecompress2(tj, bytes.data(), bytes.size(), ink.data(), width, 0, height, TJPF_CMYK, kFlags) != 0) {
    return tjError("decode", tj);
  }
  img.pixels.resize(pixels * 3);
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned k = ink[i * 4 + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      img.pixels[i * 3 + c] = static_cast<std::uint8_t>((ink[i * 4 + c] * k + 127) / 255);
    }
  }
  return img;
} catch (const std::bad_alloc&) {
  return errors::New("jpeg: out of memory");
}

}  // namespace image
