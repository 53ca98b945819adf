// The encode driver: one EncodeJob from the cover conversion through the
// Encoder and the progress display to the completion line and the statistics.
#pragma once

#include <cstdint>
#include <string>

#include "cmd/zarvo-encoder/workflow.h"
#include "internal/encoder/encoder.h"
#include "internal/encoder/stats.h"
#include "platform/errors/error.h"

namespace app {

// What encode gives back on success: the statistics, or statsFailed when they
// could not be taken (the warning has then been printed).
struct EncodeOutcome {
  encoder::FileStats Stats;
  bool StatsFailed = false;
};

// Converts the cover, creates and initialises the Encoder, prints the plan,
// runs the encode under the progress display and takes the statistics. The
// Encoder is closed on every way out. A failed or cancelled encode leaves
// whatever was at the output path before untouched.
errors::Result<EncodeOutcome> encode(const EncodeJob& job);

// The plan block: what is encoded to what, the episode, the output, the
// encoding mode and the input as the decoder sees it.
void printEncodePlan(const encoder::Encoder& enc, const EncodeJob& job);

// Runs the encode under the event loop (interactive when standard output is a
// terminal, plain otherwise) and maps its outcome to an error: "encoding
// cancelled", "encoding failed: %w" or "UI error: %w". Returns only once the
// encode task has ended.
errors::Error runEncodeUI(encoder::Encoder& enc, const std::string& channelMode, std::int64_t bitrate);

// Prints the "Complete:" line and takes the statistics of the output file.
EncodeOutcome extractStats(const encoder::Encoder& enc, const EncodeJob& job);

}  // namespace app
