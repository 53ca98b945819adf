/*
 * Turns a parsed command line into one encode and an exit status. run sets up signals, parses, and
 * returns early if the parser has set a status; dispatch then picks a workflow, which validates,
 * supplies the metadata and gets the encode's statistics afterwards. Checks and the output path
 * come before the encode, so a failure there ends the run before encoding starts.
 */
#include "cmd/zarvo-encoder/dispatch.h"

#include <fmt/format.h>

#include <memory>

#include "cmd/zarvo-encoder/encode.h"
#include "cmd/zarvo-encoder/entry.h"
#include "cmd/zarvo-encoder/hugo.h"
#include "cmd/zarvo-encoder/lookup.h"
#include "cmd/zarvo-encoder/lower.h"
#include "cmd/zarvo-encoder/naming.h"
#include "cmd/zarvo-encoder/signals.h"
#include "cmd/zarvo-encoder/standalone.h"
#include "internal/cli/printers.h"
#include "internal/encoder/preset.h"

namespace app {

// The comparison ignores case: "EP.MD" is lowered to "ep.md" and matches. An empty path doesn't,
// which selects standalone mode.
bool isMarkdownPath(std::string_view path) {
  if (path.empty()) return false;
  std::string lowered = toLowerUnicode(path);
  return lowered.size() >= 3 && lowered.ends_with(".md");
}

int run(std::span<const std::string> args) {
  SetUpProcessSignals();
  CommandLine cmdline;
  ParseOutcome parsed = parseArguments(args, cmdline);
  if (parsed.ExitStatus) return *parsed.ExitStatus;
  return dispatch(cmdline, parsed.Context);
}

int dispatch(const CommandLine& cmdline, const ParseContext& ctx) {
  // Prints the error and yields 1, apart from the parser's status of 80.
  auto fail = [](const errors::Error& err) {
    cli::PrintError(err.Message());
    return 1;
  };

  // A value here is the final exit status; no workflow is created.
  if (auto answered = answerBeforeWorkflow(cmdline, ctx)) return *answered;

  bool standalone = !isMarkdownPath(cmdline.EpisodeMD);
  CLIOptions opts{cmdline.EpisodeMD, cmdline.Num,  cmdline.Title,   cmdline.Artist,
                  cmdline.Album,     cmdline.Date, cmdline.Comment, cmdline.Cover};
  std::unique_ptr<Workflow> workflow;
  if (standalone) {
    workflow = std::make_unique<StandaloneWorkflow>(opts);
  } else {
    workflow = std::make_unique<HugoWorkflow>(opts);
  }

  if (auto err = lookUpFile(cmdline.AudioFile)) return fail(errors::Wrap("audio file not accessible", err));
  // Validation must pass before metadata is collected.
  if (auto err = workflow->Validate()) return fail(err);
  auto collected = workflow->CollectMetadata();
  if (!collected) return fail(collected.error());

  std::string extension = encoder::ExtensionFor(cmdline.Format);
  auto output = resolveOutputPath(standalone, collected->Metadata.EpisodeNumber, collected->Metadata.Artist,
                                  cmdline.Artist, extension, cmdline.OutputPath);
  if (!output) {
    return fail(errors::New(fmt::format("Failed to resolve output path: {}", output.error().Message())));
  }

  EncodeJob job;
  job.Standalone = standalone;
  job.Metadata = collected->Metadata;
  job.CoverPath = collected->CoverPath;
  job.OutputPath = *output;
  job.InputPath = cmdline.AudioFile;
  job.EpisodeMD = cmdline.EpisodeMD;
  job.Format = cmdline.Format;
  job.Stereo = cmdline.Stereo;

  auto encoded = encode(job);
  if (!encoded) return fail(encoded.error());
  // Without statistics there is nothing to pass to PostEncode, so that step is skipped and the run
  // still counts as successful.
  if (encoded->StatsFailed) return 0;
  if (auto err = workflow->PostEncode(encoded->Stats)) return fail(err);
  return 0;
}

}  // namespace app
