// Small file-system helpers shared by the layers that read and write files:
// system error texts in the program's style, and reading a whole file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/error.h"

namespace files {

// The system's text for an errno value, with a lower-case first letter
// ("no such file or directory"), as it reads inside a longer message. Safe to
// call from any thread.
std::string SystemReason(int code);

// "OP PATH: REASON", for example "open /x/cover.png: no such file or directory".
errors::Error SystemError(std::string_view op, std::string_view path, int code);

// "OP: REASON", for a call that names no file ("getwd: no such file or directory").
errors::Error SystemError(std::string_view op, int code);

// The same form with a reason of our own, for a refusal that no errno value
// names ("open /dev/sda: not a regular file").
errors::Error PathError(std::string_view op, std::string_view path, std::string_view reason);

// No limit on the size of a file read whole.
inline constexpr std::int64_t kNoLimit = -1;

// The whole file as text or as bytes. A regular file larger than maxBytes, or
// any file that yields more, fails with "read PATH: file too large".
errors::Result<std::string> ReadText(const std::string& path, std::int64_t maxBytes = kNoLimit);
errors::Result<std::vector<std::uint8_t>> ReadBytes(const std::string& path,
                                                    std::int64_t maxBytes = kNoLimit);

}  // namespace files
