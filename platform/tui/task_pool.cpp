#include "platform/tui/task_pool_internal.h"

#include <thread>

namespace tui {

void StartDetachedThread(std::function<void()> fn) { std::thread(std::move(fn)).detach(); }

void TaskPool::Run(std::function<void()> job) {
  std::unique_lock lock(mu_);
  jobs_.push_back(std::move(job));
  // Each idle worker takes one job: a new thread only for jobs beyond them.
  if (jobs_.size() <= idle_) {
    lock.unlock();
    cv_.notify_one();
    return;
  }
  // The lock is held while the thread starts, so no worker can take the job
  // and no other caller can queue one meanwhile: when the start fails, the
  // job at the back is this one, still unrun. (The new worker waits for the
  // lock before it looks at the queue.)
  try {
    start_([self = shared_from_this()] { self->work(); });
  } catch (...) {
    jobs_.pop_back();
    throw;
  }
}

void TaskPool::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

void TaskPool::work() {
  std::unique_lock lock(mu_);
  for (;;) {
    ++idle_;
    cv_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // closed
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    job = nullptr;  // what the job holds goes before the worker waits again
    lock.lock();
  }
}

}  // namespace tui
