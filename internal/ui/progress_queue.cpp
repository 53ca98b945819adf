/*
 * Updates enter a mutex-guarded deque and leave it oldest first, while a condition variable wakes
 * receivers for a new item or for Close.
 */
#include "internal/ui/progress_queue.h"

namespace ui {

bool ProgressQueue::TrySend(ProgressUpdate u) {
  {
    std::lock_guard lock(mu_);
    if (closed_ || items_.size() >= capacity_) return false;
    items_.push_back(u);
  }
  cv_.notify_one();
  return true;
}

std::optional<ProgressUpdate> ProgressQueue::Receive() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return closed_ || !items_.empty(); });
  // Testing for emptiness and not closed_ lets updates queued before Close still be received.
  if (items_.empty()) return std::nullopt;
  ProgressUpdate u = items_.front();
  items_.pop_front();
  return u;
}

void ProgressQueue::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

void ProgressSender::Report(ProgressUpdate u, Clock::time_point now) {
  if (lastSend_ && now - *lastSend_ < interval_) {
    held_ = u;
    return;
  }
  // The held report is older than u; if kept, Flush would send it after u.
  held_.reset();
  lastSend_ = now;
  static_cast<void>(queue_.TrySend(u));
}

void ProgressSender::Flush() {
  if (!held_) return;
  static_cast<void>(queue_.TrySend(*held_));
  held_.reset();
}

}  // namespace ui
