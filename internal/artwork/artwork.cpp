#include "internal/artwork/artwork.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "platform/image/decode.h"
#include "platform/image/png.h"
#include "platform/image/scale.h"
#include "platform/scope/scope_exit.h"

namespace artwork {
namespace {

// No cover file is anywhere near this; a bigger one is refused rather than
// read into memory.
constexpr std::int64_t kMaxFileBytes = 256ll * 1024 * 1024;

errors::Error systemError(const char* op, const std::string& path, int code) {
  std::string reason = std::strerror(code);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return errors::New(fmt::format("{} {}: {}", op, path, reason));
}

errors::Result<std::vector<std::uint8_t>> readFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return systemError("open", path, errno);
  scope::ScopeExit closeFile([fd] { ::close(fd); });

  struct stat st {};
  if (::fstat(fd, &st) != 0) return systemError("stat", path, errno);
  if (S_ISREG(st.st_mode) && st.st_size > kMaxFileBytes) return systemError("read", path, EFBIG);

  std::vector<std::uint8_t> bytes;
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return systemError("read", path, errno);
    }
    if (n == 0) return bytes;
    if (static_cast<std::int64_t>(bytes.size()) + n > kMaxFileBytes) return systemError("read", path, EFBIG);
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

std::uint32_t targetSide(std::uint32_t side) {
  if (side < kMinCoverSide) return kMinCoverSide;
  if (side > kMaxCoverSide) return kMaxCoverSide;
  return side;
}

}  // namespace

errors::Result<std::vector<std::uint8_t>> ScaleCoverArt(const std::string& path) {
  auto file = readFile(path);
  if (!file) return errors::Wrap("failed to read cover art", file.error());

  auto decoded = image::Decode(*file);
  if (!decoded) return errors::Wrap("failed to decode cover art", decoded.error());
  const image::Image& picture = decoded->image;
  if (picture.width != picture.height) {
    return errors::New(fmt::format("cover art must be square (got {}x{})", picture.width, picture.height));
  }

  const std::uint32_t side = picture.width;
  const std::uint32_t target = targetSide(side);
  if (target == side && decoded->format == "png") return std::move(*file);
  // From here on only pixels are needed; give the file's memory back first.
  std::vector<std::uint8_t>().swap(*file);

  errors::Result<std::vector<std::uint8_t>> png = errors::New("no image");
  if (target == side) {
    png = image::EncodePNG(picture);
  } else {
    auto scaled = image::ScaleCatmullRom(picture, target, target);
    if (!scaled) return errors::Wrap("failed to encode scaled image", scaled.error());
    decoded->image = image::Image();  // the source is no longer needed
    png = image::EncodePNG(*scaled);
  }
  if (!png) return errors::Wrap("failed to encode scaled image", png.error());
  return std::move(*png);
}

}  // namespace artwork
