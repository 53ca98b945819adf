// The program's signals: what each one does to a run, from the start of the
// process, and holding back the ones that end a run while the episode file is
// being set up, so that one arriving before the progress display takes them
// over ends the run as a cancel instead of killing the process and leaving the
// file being written aside behind.
#pragma once

namespace app {

// For the start of a run. SIGPIPE is ignored: a write to a closed standard
// output or error fails (and is ignored by the printers) instead of ending the
// process, so that a finished encode is still put in place. Every other signal
// whose default action ends the process first removes the temporary files
// being written, then ends it with its usual status; the event loop and
// DeferredSignals catch SIGINT, SIGTERM, SIGHUP and SIGQUIT while they run, and
// turn them into a cancel. A signal ignored by whoever started the program
// (nohup) stays ignored.
void SetUpProcessSignals();

// While an instance lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not
// ignored) set a flag and call the action given (which must be
// async-signal-safe, such as Encoder::Cancel, an atomic exchange); the
// handlers that were there before come back when it goes. Handlers installed
// meanwhile (the event loop's) take precedence while they are in place. One
// instance at a time.
class DeferredSignals {
 public:
  using Action = void (*)(void* context);

  DeferredSignals(Action action, void* context);
  ~DeferredSignals();
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

  // True once one of the signals has arrived.
  bool Arrived() const;
};

}  // namespace app
