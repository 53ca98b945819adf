// The steps of the front-matter rewriter, open to tests and the fuzzer; not
// part of the episode-files library's surface.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors/error.h"

namespace encoder {

// UpdateFrontmatter on a file's content: the new content, or an error.
errors::Result<std::string> rewriteFrontmatter(std::string_view content, std::string_view duration,
                                               std::int64_t bytes);

// The front-matter lines, each with its line ending, with the two values set.
// lineEnding is used for added keys when the front matter has no line of its
// own to take the ending from.
errors::Result<std::string> updateFrontmatterYAML(std::string_view frontmatter, std::string_view duration,
                                                  std::int64_t bytes, std::string_view lineEnding = "\n");

}  // namespace encoder
