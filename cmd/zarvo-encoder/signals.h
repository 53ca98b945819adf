// Holding back the interrupt and terminate signals while the episode file is
// being set up, so that one arriving before the progress display takes them
// over ends the run as a cancel instead of killing the process and leaving the
// file being written aside behind.
#pragma once

namespace app {

// While an instance lives, SIGINT and SIGTERM set a flag and call the action
// given (which must be async-signal-safe, such as Encoder::Cancel, an atomic
// exchange); the handlers that were there before come back when it goes.
// Handlers installed meanwhile (the event loop's) take precedence while they
// are in place. One instance at a time.
class DeferredSignals {
 public:
  using Action = void (*)(void* context);

  DeferredSignals(Action action, void* context);
  ~DeferredSignals();
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

  // True once one of the two signals has arrived.
  bool Arrived() const;
};

}  // namespace app
