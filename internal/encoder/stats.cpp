#include "internal/encoder/stats.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace encoder {

std::string formatDurationHMS(std::int64_t secs) {
  return fmt::format("{:02d}:{:02d}:{:02d}", secs / 3600, (secs / 60) % 60, secs % 60);
}

errors::Result<FileStats> GetFileStats(const std::string& path, std::int64_t durationSecs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    std::string reason = std::strerror(errno);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return errors::Wrap("failed to stat file", errors::New(fmt::format("stat {}: {}", path, reason)));
  }
  return FileStats{formatDurationHMS(durationSecs), static_cast<std::int64_t>(st.st_size)};
}

}  // namespace encoder
