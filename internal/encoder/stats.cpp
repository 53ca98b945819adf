/*
 * Turns a duration into clock text and pairs it with the size stat reports for a path; a failed
 * stat gives an error and no partial figures.
 */
#include "internal/encoder/stats.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "internal/encoder/stats_internal.h"
#include "platform/files/files.h"

namespace encoder {

std::string formatDurationHMS(std::int64_t secs) {
  // Hours take no modulo, so 360000 gives 100:00:00; 3725 gives 1, 62 % 60 = 2 and 5.
  return fmt::format("{:02d}:{:02d}:{:02d}", secs / 3600, (secs / 60) % 60, secs % 60);
}

errors::Result<FileStats> GetFileStats(const std::string& path, std::int64_t durationSecs) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return errors::Wrap("failed to stat file", files::SystemError("stat", path, errno));
  }
  return FileStats{formatDurationHMS(durationSecs), static_cast<std::int64_t>(st.st_size)};
}

}  // namespace encoder
