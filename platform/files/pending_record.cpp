#include "platform/files/pending_record_internal.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/files/replace.h"

namespace files {
namespace detail {
namespace {

// A process writes one episode and at most one front matter at a time; the
// rest of the table is room for tests and future callers.
constexpr int kSlots = 16;

enum SlotState : int { kFree = 0, kBusy = 1, kNoted = 2 };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free);

Slot gSlots[kSlots];

void onFatalSignal(int sig) {
  RemoveRecordedPending();
  // SA_RESETHAND gave the signal its default action back on the way in; it is
  // blocked here and delivered again once this handler returns.
  ::raise(sig);
}

}  // namespace

int RecordPending(std::string_view path) {
  if (path.empty() || path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kBusy)) continue;
    std::memcpy(gSlots[i].path, path.data(), path.size());
    gSlots[i].path[path.size()] = '\0';
    gSlots[i].state.store(kNoted, std::memory_order_release);
    return i;
  }
  return -1;
}

void ForgetPending(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  gSlots[slot].state.store(kFree, std::memory_order_release);
}

void RemoveRecordedPending() {
  for (Slot& slot : gSlots) {
    if (slot.state.load(std::memory_order_acquire) == kNoted) ::unlink(slot.path);
  }
}

}  // namespace detail

void RemovePendingFilesOnSignals(std::span<const int> signals) {
  struct sigaction sa {};
  sa.sa_handler = detail::onFatalSignal;
  sa.sa_flags = SA_RESETHAND;
  sigfillset(&sa.sa_mask);
  for (int sig : signals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    // A signal ignored by whoever started the process (nohup, a shell's
    // background job) stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace files
