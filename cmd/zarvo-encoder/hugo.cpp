/*
 * Merges the episode's front matter with the flags before the encode, and compares the same front
 * matter with the finished file after it. CollectMetadata has to run before PostEncode, because it
 * fills hugoMetadata, the state the two share. The comparison therefore uses the values as they
 * were read before the encode.
 */
#include "cmd/zarvo-encoder/hugo.h"

#include <fmt/format.h>

#include "cmd/zarvo-encoder/lookup.h"
#include "cmd/zarvo-encoder/show.h"
#include "cmd/zarvo-encoder/stats_report.h"
#include "internal/cli/printers.h"
#include "internal/encoder/cover.h"

namespace app {

namespace {

constexpr std::string_view kUpdatePrompt = "\nUpdate frontmatter with new values? [y/N]: ";
constexpr std::string_view kAddPrompt = "\nAdd podcast_duration and podcast_bytes to frontmatter? [y/N]: ";

}  // namespace

errors::Error HugoWorkflow::Validate() {
  if (auto err = lookUpFile(opts.EpisodeMD)) return errors::Wrap("episode file not accessible", err);
  if (!opts.Cover.empty()) {
    if (auto err = lookUpFile(opts.Cover)) return errors::Wrap("cover art not accessible", err);
  }
  return {};
}

errors::Result<CollectedMetadata> HugoWorkflow::CollectMetadata() {
  auto parsed = encoder::ParseEpisodeMetadata(opts.EpisodeMD);
  if (!parsed) return errors::Wrap("failed to parse episode metadata", parsed.error());
  hugoMetadata = *parsed;
  const encoder::EpisodeMetadata& fm = *hugoMetadata;

  // The flag is chosen before the check, so a bad number in the front matter does no harm when
  // --num is given.
  std::string number = opts.Num.empty() ? fm.Episode : opts.Num;
  if (auto checked = encoder::ParseEpisodeNumber(number); !checked) {
    return errors::Wrap("invalid episode number", checked.error());
  }

  CollectedMetadata out;
  if (!opts.Cover.empty()) {
    out.CoverPath = opts.Cover;
  } else {
    auto cover = encoder::ResolveCoverArtPath(opts.EpisodeMD, fm.EpisodeImage);
    if (!cover) return errors::Wrap("failed to resolve cover art", cover.error());
    out.CoverPath = *cover;
  }

  encoder::Metadata& md = out.Metadata;
  md.EpisodeNumber = number;
  md.Title = opts.Title.empty() ? fm.Title : opts.Title;
  md.Artist = opts.Artist.empty() ? std::string(kDefaultArtist) : opts.Artist;
  // Falls back to the artist just resolved, so this must follow it: --artist "Guest Host" alone
  // gives the album "Guest Host", and neither flag gives "Brenlow".
  md.Album = opts.Album.empty() ? md.Artist : opts.Album;
  md.Date = opts.Date.empty() ? encoder::FormatDateForID3(fm.Date) : opts.Date;
  md.Comment = opts.Comment.empty() ? std::string(kShowURL) : opts.Comment;
  return out;
}

errors::Error HugoWorkflow::PostEncode(const encoder::FileStats& stats) {
  printPodcastStats(stats);
  // Without front matter there is nothing to compare, so the run ends after the statistics.
  if (!hugoMetadata) return {};
  const encoder::EpisodeMetadata& fm = *hugoMetadata;

  // Both values are compared before any question is asked, so two differences give two warnings
  // but one prompt.
  bool mismatch = false;
  if (!fm.PodcastDuration.empty() && fm.PodcastDuration != stats.DurationString) {
    cli::PrintWarning(fmt::format("Duration mismatch: frontmatter has {}, calculated {}", fm.PodcastDuration,
                                  stats.DurationString));
    mismatch = true;
  }
  if (fm.PodcastBytes > 0 && fm.PodcastBytes != stats.FileSizeBytes) {
    cli::PrintWarning(fmt::format("File size mismatch: frontmatter has {}, calculated {}", fm.PodcastBytes,
                                  stats.FileSizeBytes));
    mismatch = true;
  }
  if (mismatch) {
    return promptAndUpdateFrontmatter(opts.EpisodeMD, kUpdatePrompt, stats.DurationString,
                                      stats.FileSizeBytes);
  }
  // Reached only when no present value differs. A wrong duration beside a missing size has already
  // taken the update prompt, which passes both new values.
  if (fm.PodcastDuration.empty() || fm.PodcastBytes == 0) {
    return promptAndUpdateFrontmatter(opts.EpisodeMD, kAddPrompt, stats.DurationString, stats.FileSizeBytes);
  }
  return {};
}

}  // namespace app
