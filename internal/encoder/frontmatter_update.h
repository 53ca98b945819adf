// Writing the measured duration and size back into the episode's front matter.
//
// The rewrite edits the file's text in place: only the values of
// podcast_duration and podcast_bytes change (or the two keys are added at the
// end of the front matter); every other byte of the file stays as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/errors/error.h"

namespace encoder {

// Sets podcast_duration (a double-quoted string) and podcast_bytes (a plain
// integer) in the front matter of the Markdown file at path, and replaces the
// file atomically, keeping its permission bits.
errors::Error UpdateFrontmatter(const std::filesystem::path& path, std::string_view duration,
                                std::int64_t bytes);

// ---- the steps, open to tests and the fuzzer

// UpdateFrontmatter on a file's content: the new content, or an error.
errors::Result<std::string> rewriteFrontmatter(std::string_view content, std::string_view duration,
                                               std::int64_t bytes);

// The front-matter lines, each with its line ending, with the two values set.
// lineEnding is used for added keys when the front matter has no line of its
// own to take the ending from.
errors::Result<std::string> updateFrontmatterYAML(std::string_view frontmatter, std::string_view duration,
                                                  std::int64_t bytes, std::string_view lineEnding = "\n");

// Writes content to a temporary file beside path, flushes it to disk and
// renames it over path (through a symbolic link to its target). An existing
// file keeps its permission bits and, where allowed, its owner; a new one gets
// 0644. On failure the old file is left as it was.
errors::Error writeFileAtomic(const std::filesystem::path& path, std::string_view content);

}  // namespace encoder
