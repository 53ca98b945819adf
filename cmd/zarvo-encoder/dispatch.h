// The program's entry steps: parsing the command line, choosing the mode and
// running one episode through its workflow and the encode.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cmd/zarvo-encoder/commandline.h"

namespace app {

// Parses args (without the program path) and dispatches; gives the exit
// status: 0 or 1 from dispatch, 0 after the help, 80 after a command-line error.
int run(std::span<const std::string> args);

// Runs the parsed command line: --version, the missing audio file, the mode,
// the workflow's steps, the output path and the encode. Prints every error
// once and gives 0 or 1.
int dispatch(const CommandLine& cmdline, const ParseContext& ctx);

// True when path, lower-cased, ends in ".md".
bool isMarkdownPath(std::string_view path);

}  // namespace app
