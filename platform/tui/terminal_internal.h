// Process-wide terminal state of the event loop: raw mode on the input, the
// hidden cursor, the signals the loop catches, and their restoration on every
// way out, a fatal signal included.
#pragma once

#include <memory>
#include <vector>

#include "platform/errors/error.h"

namespace tui {

// The signals that end or steer the loop (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGWINCH), turned into bytes on a pipe that the loop polls. One of the four
// that end it which is ignored when the watch starts stays ignored. The
// previous handlers come back when the watch goes.
class SignalWatch {
 public:
  static errors::Result<std::unique_ptr<SignalWatch>> Start();
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // The pipe end to poll for reading.
  int FD() const { return readFD_; }
  // The signals caught since the last call, in order.
  std::vector<int> Take();

 private:
  SignalWatch() = default;
  int readFD_ = -1;
  int writeFD_ = -1;
};

// The terminal as the loop leaves it: raw mode on inputFD when it is a
// terminal, and the cursor hidden on outputFD while the renderer says so. A
// handler for the other signals that end the process (process::kEndingSignals
// but those the SignalWatch catches: the crashes, SIGPIPE, the user signals,
// timers and resource limits) restores both and
// then hands the signal to the handler that was there before (or the default
// action); the destructor restores both on an ordinary way out.
class TerminalGuard {
 public:
  TerminalGuard(int inputFD, int outputFD);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // Raw mode: keys arrive one by one, unechoed, ctrl+c as a byte; output
  // processing stays on. Nothing happens when the input is not a terminal.
  errors::Error EnterRawMode();
  bool Raw() const;

  // What a fatal-signal handler has to undo on the output.
  void SetCursorHidden(bool hidden);
};

// Takes the loop's slot for this process; false when a loop already runs.
bool ClaimLoop();
void ReleaseLoop();

}  // namespace tui
