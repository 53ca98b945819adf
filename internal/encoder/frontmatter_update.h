// Writing the measured duration and size back into the episode's front matter.
//
// The rewrite edits the file's text in place: only the values of
// podcast_duration and podcast_bytes change (or the two keys are added at the
// end of the front matter); every other byte of the file stays as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/errors/error.h"

namespace encoder {

// Sets podcast_duration (a double-quoted string) and podcast_bytes (a plain
// integer) in the front matter of the Markdown file at path. The new text
// replaces the file atomically (through a symbolic link, to its target),
// keeping its permission bits; a file with more than one hard link is
// rewritten in place so that every name sees the new text. A read-only file
// is refused and left as it was.
errors::Error UpdateFrontmatter(const std::filesystem::path& path, std::string_view duration,
                                std::int64_t bytes);

}  // namespace encoder
