#include "cmd/zarvo-encoder/signals.h"

#include <signal.h>

#include <atomic>
#include <csignal>
#include <iterator>

namespace app {

namespace {

constexpr int kDeferred[] = {SIGINT, SIGTERM};
struct sigaction gOld[std::size(kDeferred)];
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

DeferredSignals::DeferredSignals(Action action, void* context) {
  gArrived = 0;
  gContext.store(context);
  gAction.store(action);
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(kDeferred); ++i) ::sigaction(kDeferred[i], &sa, &gOld[i]);
}

DeferredSignals::~DeferredSignals() {
  for (std::size_t i = 0; i < std::size(kDeferred); ++i) ::sigaction(kDeferred[i], &gOld[i], nullptr);
  gAction.store(nullptr);
  gContext.store(nullptr);
}

bool DeferredSignals::Arrived() const { return gArrived != 0; }

}  // namespace app
