// The figures reported for a finished episode file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/errors/error.h"

namespace encoder {

struct FileStats {
  std::string DurationString;      // "HH:MM:SS", hours not capped
  std::int64_t FileSizeBytes = 0;  // as the file system reports it
};

// The size of the file at path (symbolic links followed) and the given
// duration in whole seconds as text.
errors::Result<FileStats> GetFileStats(const std::string& path, std::int64_t durationSecs);

}  // namespace encoder
