#include "cmd/zarvo-encoder/signals.h"

#include <signal.h>

#include <atomic>
#include <csignal>
#include <iterator>

#include "platform/files/replace.h"
#include "platform/process/ending_signals.h"

namespace app {

namespace {

// The signals that end a run as a cancel while the encode is set up or runs.
constexpr int kDeferred[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
struct sigaction gOld[std::size(kDeferred)];
bool gInstalled[std::size(kDeferred)] = {};
volatile std::sig_atomic_t gArrived = 0;
std::atomic<DeferredSignals::Action> gAction{nullptr};
std::atomic<void*> gContext{nullptr};
static_assert(std::atomic<DeferredSignals::Action>::is_always_lock_free);
static_assert(std::atomic<void*>::is_always_lock_free);

void onSignal(int) {
  gArrived = 1;
  if (auto action = gAction.load()) action(gContext.load());
}

}  // namespace

void SetUpProcessSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  // Ignored now, SIGPIPE is passed over by the clean-up as any ignored signal is.
  files::RemovePendingFilesOnSignals(process::kEndingSignals);
}

DeferredSignals::DeferredSignals(Action action, void* context) {
  gArrived = 0;
  gContext.store(context);
  gAction.store(action);
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(kDeferred); ++i) {
    ::sigaction(kDeferred[i], nullptr, &gOld[i]);
    gInstalled[i] = gOld[i].sa_handler != SIG_IGN;
    if (gInstalled[i]) ::sigaction(kDeferred[i], &sa, nullptr);
  }
}

DeferredSignals::~DeferredSignals() {
  for (std::size_t i = 0; i < std::size(kDeferred); ++i) {
    if (gInstalled[i]) ::sigaction(kDeferred[i], &gOld[i], nullptr);
    gInstalled[i] = false;
  }
  gAction.store(nullptr);
  gContext.store(nullptr);
}

bool DeferredSignals::Arrived() const { return gArrived != 0; }

}  // namespace app
