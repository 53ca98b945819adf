// The duration text of the file statistics, open to tests; not part of the
// episode-files library's surface.
#pragma once

#include <cstdint>
#include <string>

namespace encoder {

// secs as "%02d:%02d:%02d" of hours, minutes and seconds.
std::string formatDurationHMS(std::int64_t secs);

}  // namespace encoder
