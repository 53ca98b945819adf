/*
 * Takes the tags and the cover path from the flags alone, with no episode file read.
 * CollectMetadata copies them unchecked and never fails, so it relies on Validate having passed
 * first. After the encode the statistics are printed and nothing is written back.
 */
#include "cmd/zarvo-encoder/standalone.h"

#include "cmd/zarvo-encoder/lookup.h"
#include "cmd/zarvo-encoder/stats_report.h"
#include "internal/encoder/metadata.h"

namespace app {

errors::Error StandaloneWorkflow::Validate() {
  if (opts.Title.empty()) return errors::New("standalone mode requires --title flag");
  if (opts.Num.empty()) return errors::New("standalone mode requires --num flag (episode number)");
  if (auto num = encoder::ParseEpisodeNumber(opts.Num); !num) {
    return errors::Wrap("invalid --num flag", num.error());
  }
  if (opts.Cover.empty()) return errors::New("standalone mode requires --cover flag (cover art path)");
  if (auto err = lookUpFile(opts.Cover)) return errors::Wrap("cover art not accessible", err);
  return {};
}

errors::Result<CollectedMetadata> StandaloneWorkflow::CollectMetadata() {
  CollectedMetadata out;
  out.Metadata.EpisodeNumber = opts.Num;
  out.Metadata.Title = opts.Title;
  out.Metadata.Artist = opts.Artist;
  // The artist is optional here: with neither --artist nor --album given, both tags stay empty.
  out.Metadata.Album = opts.Album.empty() ? opts.Artist : opts.Album;
  out.Metadata.Date = opts.Date;
  out.Metadata.Comment = opts.Comment;
  out.CoverPath = opts.Cover;
  return out;
}

errors::Error StandaloneWorkflow::PostEncode(const encoder::FileStats& stats) {
  printPodcastStats(stats);
  return {};
}

}  // namespace app
