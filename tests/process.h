// Running the built program as a child process with pipes for its standard
// streams, as a user's shell would.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/encoder/testing/media.h"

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

// s in single quotes for sh, single quotes inside it escaped.
std::string ShellQuote(const std::string& s);

// The program on a terminal: a tmux server of its own with one 100x40 pane
// that runs the program in dir. After the program the pane's shell prints
// "EXIT:<status>", saves `stty -a` to stty.txt in dir and waits. The server
// goes with the object. It lets programs set the pane's title and, through
// OSC 52, its paste buffers, so a test can read back what a program did to the
// terminal besides its screen.
class TmuxPane {
 public:
  // Whether tmux can be run here at all.
  static bool Available();

  // setup: shell commands run before the program in the same shell.
  TmuxPane(const std::string& dir, const std::vector<std::string>& args, const std::string& setup = "");
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool Started() const { return started_; }
  const std::string& StartError() const { return startError_; }

  // The pane's screen with its history.
  std::string Screen();
  // Polls the screen until it shows text; false when it has not after a long while.
  bool WaitFor(std::string_view text);
  // Types keys into the pane (tmux key names, e.g. "n", "Enter").
  void Keys(const std::vector<std::string>& keys);
  // The pane's title, as a program may have set it.
  std::string Title();
  // The server's paste buffers, one line each; empty when there are none.
  std::string Buffers();
  // The program's process (the pane shell's child), 0 when there is none.
  pid_t ProgramPid();
  // "1" when the pane's cursor is visible.
  std::string CursorFlag();
  // What `stty -a` printed after the program, once it has.
  std::string Stty();
  // Closes the pane's terminal under the program, as closing a terminal
  // window does: the program gets its hangup.
  void Close();
  // Waits until the screen has changed twice (the display repaints on a
  // resize and then at every step of its spinner), so that what is read next
  // was drawn after whatever came before the call; false when it has not
  // after a long while.
  bool WaitForRepaints();
  // Any other command of this pane's tmux server (resize-window, pipe-pane, ...).
  encoder::testing::CommandResult Tmux(std::vector<std::string> args);

 private:
  std::string dir_;
  std::string socket_;
  bool started_ = false;
  std::string startError_;
};

}  // namespace e2e
