// Standalone mode: every tag value and the cover path come from the flags.
#pragma once

#include "cmd/zarvo-encoder/workflow.h"

namespace app {

class StandaloneWorkflow : public Workflow {
 public:
  explicit StandaloneWorkflow(CLIOptions opts) : opts(std::move(opts)) {}

  errors::Result<CollectedMetadata> CollectMetadata() override;
  errors::Error PostEncode(const encoder::FileStats& stats) override;
  // Title, number (a non-negative integer) and an existing cover are required.
  errors::Error Validate() override;

 private:
  CLIOptions opts;
};

}  // namespace app
