/*
 * Carries a run up to the choice of a workflow: the standard descriptors are made usable, the
 * arguments parsed and the answers that need no file given. An empty optional from
 * answerBeforeWorkflow lets the run go on, while a value is its exit status.
 */
#include "cmd/zarvo-encoder/entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "cmd/zarvo-encoder/show.h"
#include "internal/cli/help.h"
#include "internal/cli/printers.h"

namespace app {

ParseOutcome parseArguments(std::span<const std::string> args, CommandLine& cmdline) {
  // The writers' colour profiles are fixed before anything is parsed or printed.
  cli::InitWriters();
  ParseSettings settings;
  settings.Name = kProgramName;
  settings.Description = kDescription;
  settings.Vars = {{"version", std::string(kVersion)}};
  settings.HelpOnError = true;
  settings.Printer = cli::StyledHelpPrinter;
  return parseCommandLine(args, cmdline, settings);
}

std::optional<int> answerBeforeWorkflow(const CommandLine& cmdline, const ParseContext& ctx) {
  if (cmdline.Version) {
    cli::PrintVersion(kVersion);
    return 0;
  }
  if (cmdline.AudioFile.empty()) {
    cli::PrintError("audio file argument is required");
    static_cast<void>(ctx.PrintUsage());
    return 1;
  }
  return std::nullopt;
}

void reopenClosedStandardDescriptors() {
  // open returns the lowest free descriptor, so working upwards from 0 normally lands on fd
  // itself; dup2 and close handle any other number.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace app
