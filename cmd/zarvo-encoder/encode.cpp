#include "cmd/zarvo-encoder/encode.h"

#include <fmt/format.h>

#include "cmd/zarvo-encoder/signals.h"
#include "internal/artwork/artwork.h"
#include "internal/cli/printers.h"
#include "platform/scope/scope_exit.h"
#include "platform/text/ascii.h"

namespace app {

void printEncodePlan(const encoder::Encoder& enc, const EncodeJob& job) {
  encoder::InputInfo input = enc.GetInputInfo();
  cli::PrintSuccessLabel("Ready to encode:",
                         fmt::format("{} -> {}", job.InputPath, text::ToUpperASCII(job.Format)));
  cli::PrintLabelValue("• Episode:", fmt::format("{} - {}", job.Metadata.EpisodeNumber, job.Metadata.Title));
  if (!job.Standalone) cli::PrintLabelValue("• Episode markdown:", job.EpisodeMD);
  cli::PrintLabelValue("• Output:", job.OutputPath);
  cli::PrintLabelValue("• Encoding mode:",
                       fmt::format("{} {}kbps", job.Stereo ? "Stereo" : "Mono", enc.Bitrate()));
  cli::PrintLabelValue("• Input:", fmt::format("{} {}㎐ {}", input.DecoderName, input.SampleRate,
                                               encoder::FormatChannelMode(input.Channels)));
}

EncodeOutcome extractStats(const encoder::Encoder& enc, const EncodeJob& job) {
  cli::PrintSuccessLabel("Complete:", job.OutputPath);
  auto stats = encoder::GetFileStats(job.OutputPath, enc.GetDurationSecs());
  if (!stats) {
    cli::PrintWarning(fmt::format("Could not extract file statistics: {}", stats.error().Message()));
    return {{}, true};
  }
  return {*stats, false};
}

errors::Result<EncodeOutcome> encode(const EncodeJob& job) {
  encoder::EncoderConfig config;
  config.InputPath = job.InputPath;
  config.OutputPath = job.OutputPath;
  config.Stereo = job.Stereo;
  config.Format = job.Format;
  config.Metadata = job.Metadata;
  if (!job.CoverPath.empty()) {
    auto cover = artwork::ScaleCoverArt(job.CoverPath);
    if (!cover) return errors::Wrap("failed to process cover art", cover.error());
    config.CoverArt = std::move(*cover);
  }

  auto created = encoder::Encoder::New(std::move(config));
  if (!created) return errors::Wrap("failed to create encoder", created.error());
  encoder::Encoder& enc = **created;
  scope::ScopeExit closeEncoder([&enc] { enc.Close(); });

  // From Initialize, which starts the episode file aside, until the display
  // has taken over the signals, a ctrl+c, a terminate or quit request or a
  // hangup is held back: it cancels the Encoder, so the encode stops before its
  // first packet and the run ends as a cancel. After the display, when the
  // encode is complete, such a signal no longer cancels anything (as during
  // the display's settle): the episode is put in place and its statistics
  // taken, whatever becomes of the terminal meanwhile.
  DeferredSignals signals([](void* e) { static_cast<encoder::Encoder*>(e)->Cancel(); }, &enc);
  if (auto err = enc.Initialize()) return errors::Wrap("failed to initialize encoder", err);
  printEncodePlan(enc, job);
  std::fflush(stdout);  // the plan is out before the display or a long plain encode
  if (signals.Arrived()) return errors::New("encoding cancelled");

  // The engine writes the episode aside, so a failed or cancelled encode has
  // nothing here to delete: the output path still holds what it held.
  if (auto err = runEncodeUI(enc, enc.ChannelMode(), enc.Bitrate())) return err;

  // The encode is complete and the run was not cancelled, not even while the
  // display settled: only now does the episode replace the output path.
  if (auto err = enc.Commit()) return errors::Wrap("encoding failed", err);

  EncodeOutcome outcome = extractStats(enc, job);
  enc.Close();
  return outcome;
}

}  // namespace app
