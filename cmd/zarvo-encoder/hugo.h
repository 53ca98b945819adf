// Hugo mode: the episode's number, title, date and cover come from the front
// matter of its Markdown file; afterwards the measured duration and size can
// be written back into it.
#pragma once

#include <optional>

#include "cmd/zarvo-encoder/workflow.h"
#include "internal/encoder/metadata.h"

namespace app {

class HugoWorkflow : public Workflow {
 public:
  explicit HugoWorkflow(CLIOptions opts) : opts(std::move(opts)) {}

  // Reads the front matter (kept for PostEncode); each flag wins over the
  // value it would otherwise take.
  errors::Result<CollectedMetadata> CollectMetadata() override;
  // Prints the statistics, warns where they differ from the front matter and
  // offers to write them when they differ or are missing.
  errors::Error PostEncode(const encoder::FileStats& stats) override;
  // The episode file and a given --cover must exist.
  errors::Error Validate() override;

 private:
  CLIOptions opts;
  std::optional<encoder::EpisodeMetadata> hugoMetadata;
};

}  // namespace app
