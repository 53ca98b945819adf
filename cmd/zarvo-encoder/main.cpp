// zarvo-encoder: turns a podcast master recording into a tagged episode file.
//
// Loading the FFmpeg libraries costs a start-up of about 60 ms (the dynamic
// loader binds them and the libraries they pull in). This launcher links none
// of them: it answers the help, the version, command-line errors and a missing
// audio file itself, and otherwise replaces itself with zarvo-encoder-engine,
// built beside it, which runs the whole program with the same arguments in the
// same process.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "cmd/zarvo-encoder/entry.h"
#include "internal/cli/printers.h"
#include "platform/files/files.h"

namespace {

constexpr const char* kEngineName = "zarvo-encoder-engine";

// The engine's path: beside this program's own file, as the kernel names it.
// Empty when that cannot be read: a bare name would be looked up in the
// current directory, which may hold anything.
std::string enginePath() {
  std::string self(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (n <= 0) return {};
  self.resize(static_cast<std::size_t>(n));
  auto slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  return self.substr(0, slash + 1) + kEngineName;
}

}  // namespace

int main(int argc, char** argv) {
  app::reopenClosedStandardDescriptors();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  app::CommandLine cmdline;
  app::ParseOutcome parsed = app::parseArguments(args, cmdline);
  if (parsed.ExitStatus) return *parsed.ExitStatus;
  if (auto answered = app::answerBeforeWorkflow(cmdline, parsed.Context)) return *answered;

  std::string engine = enginePath();
  if (engine.empty()) {
    cli::PrintError("cannot start the encoding engine: the program's own path cannot be read");
    return 1;
  }
  std::fflush(nullptr);
  ::execv(engine.c_str(), argv);
  cli::PrintError(
      errors::Wrap("cannot start the encoding engine", files::SystemError("exec", engine, errno)).Message());
  return 1;
}
