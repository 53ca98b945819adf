/*
 * Reads whole files under an optional size limit and words the failures. ReadText and ReadBytes
 * share one template that fills their buffer and returns an error, empty on success, which they
 * turn into a Result. Failures of the system calls pass through SystemError, which adds the errno
 * text to the operation and path.
 */
#include "platform/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "platform/scope/scope_exit.h"

namespace files {
namespace {

// Reads the file into out (a std::string or a byte vector), in chunks, retrying
// interrupted reads.
template <class Buffer>
errors::Error readInto(const std::string& path, std::int64_t maxBytes, Buffer& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemError("open", path, errno);
  // Covers every return below. The returned error is built from errno before this runs, so close
  // cannot change the reason reported.
  scope::ScopeExit closeFile([fd] { ::close(fd); });

  struct stat st {};
  if (::fstat(fd, &st) != 0) return SystemError("stat", path, errno);
  const bool limited = maxBytes >= 0;
  // Only a regular file has a size worth trusting in advance; it allows an early refusal and a
  // single allocation.
  if (S_ISREG(st.st_mode)) {
    if (limited && st.st_size > maxBytes) return SystemError("read", path, EFBIG);
    out.reserve(static_cast<std::size_t>(st.st_size));
  }
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError("read", path, errno);
    }
    if (n == 0) return {};
    // Checked again while reading, since a file can grow after fstat and a pipe has no size to
    // check. The test comes before the append, so out never exceeds the limit: with a limit of 5,
    // 5 bytes pass and a sixth fails.
    if (limited && static_cast<std::int64_t>(out.size()) + n > maxBytes) {
      return SystemError("read", path, EFBIG);
    }
    out.insert(out.end(), chunk, chunk + n);
  }
}

}  // namespace

std::string SystemReason(int code) {
  std::string reason = std::generic_category().message(code);
  // The cast to unsigned char matters because tolower is undefined for negative values other than
  // EOF.
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

errors::Error SystemError(std::string_view op, std::string_view path, int code) {
  return PathError(op, path, SystemReason(code));
}

errors::Error SystemError(std::string_view op, int code) {
  return errors::New(fmt::format("{}: {}", op, SystemReason(code)));
}

errors::Error PathError(std::string_view op, std::string_view path, std::string_view reason) {
  return errors::New(fmt::format("{} {}: {}", op, path, reason));
}

errors::Result<std::string> ReadText(const std::string& path, std::int64_t maxBytes) {
  std::string text;
  // On failure the part already read is dropped with the local buffer.
  if (auto err = readInto(path, maxBytes, text)) return err;
  return text;
}

errors::Result<std::vector<std::uint8_t>> ReadBytes(const std::string& path, std::int64_t maxBytes) {
  std::vector<std::uint8_t> bytes;
  if (auto err = readInto(path, maxBytes, bytes)) return err;
  return bytes;
}

}  // namespace files
