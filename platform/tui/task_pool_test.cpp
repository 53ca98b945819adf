// The task pool when a thread cannot be started: the job that needed it is
// not run and the caller is told, while jobs already given to busy workers
// and later jobs each run exactly once.
#include "platform/tui/task_pool_internal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <stdexcept>
#include <system_error>

namespace tui {
namespace {

// A starter that refuses its failAt-th call (counting from 1) as a system
// out of threads would, after calling beforeFailing; every other call starts
// a real thread. It runs with the pool's lock held.
struct FailingStarter {
  int failAt;
  std::function<void()> beforeFailing;
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  ThreadStarter Get() {
    return [this](std::function<void()> fn) {
      if (++*calls == failAt) {
        if (beforeFailing) beforeFailing();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      StartDetachedThread(std::move(fn));
    };
  }
};

TEST(TaskPool, AFailedFirstStartRunsNothingAndThePoolGoesOn) {
  FailingStarter starter{1, nullptr};
  auto pool = TaskPool::Make(starter.Get());
  std::atomic<int> refused{0};
  EXPECT_THROW(pool->Run([&] { ++refused; }), std::system_error);

  std::promise<void> done;
  pool->Run([&] { done.set_value(); });
  done.get_future().wait();
  pool->Close();
  EXPECT_EQ(refused, 0);
}

// The start fails while the only worker finishes its job: that worker must not
// take the refused job, and the refused job must not take another's place.
TEST(TaskPool, AFailedStartWhileAWorkerFinishesLosesNoOtherJobAndRunsNoneTwice) {
  std::latch release(1);
  std::promise<void> firstReturned;
  FailingStarter starter{2, [&] {
                           release.count_down();
                           firstReturned.get_future().wait();
                         }};
  auto pool = TaskPool::Make(starter.Get());

  std::atomic<int> first{0}, refused{0}, later{0};
  std::latch running(1);
  pool->Run([&] {
    running.count_down();
    release.wait();
    ++first;
    firstReturned.set_value();
  });
  running.wait();
  // No idle worker: a second thread is asked for, and refused.
  EXPECT_THROW(pool->Run([&] { ++refused; }), std::system_error);

  // The busy worker is free again (or a new thread comes): the next job runs.
  // Jobs run in the order given, so a refused job left in the queue would
  // have run before it.
  std::promise<void> laterDone;
  pool->Run([&] {
    ++later;
    laterDone.set_value();
  });
  laterDone.get_future().wait();
  pool->Close();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(later, 1);
}

}  // namespace
}  // namespace tui
