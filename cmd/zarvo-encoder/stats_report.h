// Reporting the finished episode's figures and offering to write them into the
// episode's front matter.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "internal/encoder/stats.h"
#include "platform/errors/error.h"

namespace app {

// "Podcast statistics:" and the duration and size lines, on standard output.
void printPodcastStats(const encoder::FileStats& stats);

// Writes prompt to out unstyled, reads one line from the descriptor in and, when its first
// word is "y" in either case, writes duration and bytes into the front matter
// of the Markdown file at path.
errors::Error promptAndUpdateFrontmatter(const std::string& path, std::string_view prompt,
                                         std::string_view duration, std::int64_t bytes, int in = 0,
                                         std::FILE* out = stdout);

// The most bytes of an answer line read before it counts as too long.
inline constexpr std::size_t kMaxAnswerLine = 4096;

// The first white-space separated word of the next line read from the
// descriptor in; empty for an empty line, the end of input, a read error or a
// line whose break is not within kMaxAnswerLine bytes (no more than that is
// read). Reads byte by byte, so nothing after that line is taken from the
// descriptor.
std::string readAnswer(int in);

}  // namespace app
