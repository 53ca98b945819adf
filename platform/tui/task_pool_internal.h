// The threads that run the loop's task commands. A task runs on an idle
// worker when there is one, else on a new thread, so a model that issues a
// task after each message (a wait for the next report) does not start a thread
// each time. Workers never outnumber the tasks running at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace tui {

// Starts a detached thread that runs fn; throws as std::thread's constructor
// does (std::system_error when the system has no thread to give).
using ThreadStarter = std::function<void(std::function<void()> fn)>;

void StartDetachedThread(std::function<void()> fn);

class TaskPool : public std::enable_shared_from_this<TaskPool> {
 public:
  static std::shared_ptr<TaskPool> Make(ThreadStarter start = StartDetachedThread) {
    return std::shared_ptr<TaskPool>(new TaskPool(std::move(start)));
  }

  // Runs job on a worker. When no idle worker is free and no thread can be
  // started, throws what the starter threw and the job is not run: it never
  // stays queued behind the busy workers.
  void Run(std::function<void()> job);

  // Idle workers end now, busy ones once their job returns.
  void Close();

 private:
  explicit TaskPool(ThreadStarter start) : start_(std::move(start)) {}
  void work();

  ThreadStarter start_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
  bool closed_ = false;
};

}  // namespace tui
