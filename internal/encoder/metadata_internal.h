// The steps of the front-matter reader that the rewriter shares, open to tests
// and the fuzzer; not part of the episode-files library's surface.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/encoder/metadata.h"
#include "platform/errors/error.h"

namespace encoder {

// Where the front matter lies among the file's lines: start is the line after
// the first delimiter line, end the second delimiter line.
struct FrontmatterBounds {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The text split at every "\n"; a "\r" stays on its line and a final "\n"
// gives a last, empty line.
std::vector<std::string_view> splitLines(std::string_view text);

// The front matter's delimiters: lines that read "---" once white space around
// them is removed. The first line that is not blank must be one; the next one
// closes the front matter.
errors::Result<FrontmatterBounds> findFrontmatterBounds(std::span<const std::string_view> lines);

// The front-matter lines joined with "\n", without a final "\n".
errors::Result<std::string> extractFrontmatter(std::string_view content);

// ParseEpisodeMetadata on a file's content already read.
errors::Result<EpisodeMetadata> parseEpisodeMetadataText(std::string_view content);

}  // namespace encoder
