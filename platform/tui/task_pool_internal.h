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

class TaskPool : public std::enable_shared_from_this<TaskPool> {
 public:
  static std::shared_ptr<TaskPool> Make() { return std::shared_ptr<TaskPool>(new TaskPool()); }

  // Runs job on a worker; throws std::system_error when no thread can be made.
  void Run(std::function<void()> job);

  // Idle workers end now, busy ones once their job returns.
  void Close();

 private:
  TaskPool() = default;
  void work();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::size_t idle_ = 0;
  bool closed_ = false;
};

}  // namespace tui
