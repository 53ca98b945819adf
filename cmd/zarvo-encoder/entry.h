// The steps of a run before any workflow: the command line with the program's
// parser settings, the answers that come before any file is looked at (the
// version banner, the missing audio file), and the standard descriptors at
// start-up.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "cmd/zarvo-encoder/commandline.h"

namespace app {

// Makes the writers (their colour profiles fixed now) and parses args (without
// the program path) into cmdline with the program's parser settings.
ParseOutcome parseArguments(std::span<const std::string> args, CommandLine& cmdline);

// The dispatcher's first two steps: --version prints the banner (status 0); a
// missing audio file argument prints its error and the help (status 1).
// Nothing when the run goes on.
std::optional<int> answerBeforeWorkflow(const CommandLine& cmdline, const ParseContext& ctx);

// A standard descriptor that was closed when the program started would be
// taken by the next file opened (the master, say), and the prompt or the
// messages would then read or write that file: /dev/null takes its place.
void reopenClosedStandardDescriptors();

}  // namespace app
