// The two modes of a run (Hugo and standalone) behind one interface, and what
// the dispatcher hands them and the encode driver.
#pragma once

#include <string>

#include "internal/encoder/encoder.h"
#include "internal/encoder/stats.h"
#include "platform/errors/error.h"

namespace app {

// The texts a workflow starts from, each as typed on the command line and empty
// when not given.
struct CLIOptions {
  std::string EpisodeMD;
  std::string Num;
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Date;
  std::string Comment;
  std::string Cover;
};

// What CollectMetadata gives: the tag values and the cover image's path.
struct CollectedMetadata {
  encoder::Metadata Metadata;
  std::string CoverPath;
};

// One mode of the program. The dispatcher calls Validate, CollectMetadata and,
// after a successful encode with statistics, PostEncode, in that order.
class Workflow {
 public:
  virtual ~Workflow() = default;
  virtual errors::Result<CollectedMetadata> CollectMetadata() = 0;
  virtual errors::Error PostEncode(const encoder::FileStats& stats) = 0;
  virtual errors::Error Validate() = 0;
};

// One encode, as the dispatcher hands it to the encode driver.
struct EncodeJob {
  bool Standalone = false;
  encoder::Metadata Metadata;
  std::string CoverPath;
  std::string OutputPath;
  std::string InputPath;
  std::string EpisodeMD;  // as typed; in standalone mode possibly an ignored argument
  std::string Format;
  bool Stereo = false;
};

}  // namespace app
