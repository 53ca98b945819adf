#include "cmd/zarvo-encoder/stats_report.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "cmd/zarvo-encoder/lower.h"
#include "internal/cli/printers.h"
#include "internal/encoder/frontmatter_update.h"

namespace app {

namespace {

bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void printPodcastStats(const encoder::FileStats& stats) {
  cli::PrintInfo("Podcast statistics:");
  cli::PrintLabelValue("•   podcast_duration:", stats.DurationString);
  cli::PrintLabelValue("•   podcast_bytes:", std::to_string(stats.FileSizeBytes));
}

std::string readAnswer(int in) {
  std::string line;
  bool ended = false;  // by a line break, the end of input or a read error
  while (!ended && line.size() < kMaxAnswerLine) {
    char c = 0;
    ssize_t n = ::read(in, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    ended = n <= 0 || c == '\n';
    if (!ended) line.push_back(c);
  }
  // A line this long is no "y" whatever it holds; stopping at the limit keeps
  // an endless input (/dev/zero, a writer that never ends its line) from
  // growing the line or holding up the run.
  if (!ended) return {};
  std::size_t start = 0;
  while (start < line.size() && isSpace(line[start])) ++start;
  std::size_t end = start;
  while (end < line.size() && !isSpace(line[end])) ++end;
  return line.substr(start, end - start);
}

errors::Error promptAndUpdateFrontmatter(const std::string& path, std::string_view prompt,
                                         std::string_view duration, std::int64_t bytes, int in,
                                         std::FILE* out) {
  std::fwrite(prompt.data(), 1, prompt.size(), out);
  std::fflush(out);
  std::string answer = toLowerUnicode(readAnswer(in));
  if (answer == "y") {
    if (auto err = encoder::UpdateFrontmatter(path, duration, bytes)) {
      return errors::Wrap("failed to update frontmatter", err);
    }
    cli::PrintSuccess("Frontmatter updated successfully");
    return {};
  }
  cli::PrintInfo("Frontmatter not updated");
  return {};
}

}  // namespace app
