// Running the built program as a child process with pipes for its standard
// streams, as a user's shell would.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct Result {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, when one did
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;                   // empty: the test's own
  std::optional<std::string> input;  // written to standard input, which is then closed
  // When set, input is written only once standard output has shown this text,
  // and beforeInput runs just before (for example to move a file away while
  // the program waits for its answer).
  std::string inputAfter;
  std::function<void()> beforeInput;
  bool closeStdin = false;       // start with descriptor 0 closed altogether
  std::vector<std::string> env;  // extra NAME=VALUE settings
  std::string stdoutFile;        // standard output to this file instead of a pipe
  long fileSizeLimit = 0;        // > 0: RLIMIT_FSIZE in bytes, SIGXFSZ ignored
  // Sent once after standard output has shown this text (for example to
  // interrupt an encode that has started).
  std::string signalAfter;
  int signalToSend = 0;
  int signalDelayMs = 0;  // how long after that text the signal goes
};

// Options for a run in directory cwd with input on standard input (none: an
// empty standard input).
inline RunOptions In(std::string cwd, std::optional<std::string> input = std::nullopt) {
  RunOptions o;
  o.cwd = std::move(cwd);
  o.input = std::move(input);
  return o;
}

// The path of the built zarvo-encoder.
const std::string& Binary();

// Runs the program (or another copy of it) with args and waits for it.
Result RunProgram(const std::vector<std::string>& args, const RunOptions& options = {},
                  const std::string& program = Binary());

}  // namespace e2e
