// Fuzzes the front-matter reader and rewriter with whole Markdown files.
// Beyond not crashing, it checks what the rewrite promises: the bytes outside
// the front matter are untouched, a second rewrite changes nothing, and a file
// that read well before reads the same afterwards with the new values.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/encoder/frontmatter_update_internal.h"
#include "internal/encoder/metadata.h"
#include "internal/encoder/metadata_internal.h"

namespace {

constexpr std::string_view kDuration = "01:02:03";
constexpr std::int64_t kBytes = 4567;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view content(reinterpret_cast<const char*>(data), size);

  auto before = encoder::parseEpisodeMetadataText(content);
  if (before) {
    check(!before->Episode.empty() && !before->Title.empty() && !before->EpisodeImage.empty());
    check(static_cast<bool>(encoder::ParseEpisodeNumber(before->Episode)));
    check(encoder::FormatDateForID3(before->Date).size() >= 7);
  }

  auto rewritten = encoder::rewriteFrontmatter(content, kDuration, kBytes);
  if (!rewritten) return 0;

  auto lines = encoder::splitLines(content);
  auto bounds = encoder::findFrontmatterBounds(lines);
  check(static_cast<bool>(bounds));
  std::size_t start = static_cast<std::size_t>(lines[bounds->start].data() - content.data());
  std::size_t end = static_cast<std::size_t>(lines[bounds->end].data() - content.data());
  std::string_view out = *rewritten;
  std::size_t tail = content.size() - end;
  check(out.size() >= start + tail);
  check(out.substr(0, start) == content.substr(0, start));
  check(out.substr(out.size() - tail) == content.substr(end));

  auto again = encoder::rewriteFrontmatter(out, kDuration, kBytes);
  check(again && *again == out);

  if (before) {
    auto after = encoder::parseEpisodeMetadataText(out);
    check(static_cast<bool>(after));
    check(after->Episode == before->Episode && after->Title == before->Title &&
          after->EpisodeImage == before->EpisodeImage && after->Date == before->Date);
    check(after->PodcastDuration == kDuration && after->PodcastBytes == kBytes);
  }
  return 0;
}
