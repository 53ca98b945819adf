/*
 * Checks that every piece of a parallel loop runs exactly once, also when threads cannot be
 * started. A Record hands out the work function, counts the runs of each piece and collects the
 * ids of the threads taking part; it is read only after the loop has returned, when the helpers
 * are joined. One test uses the public call, the other passes ForWith a starter that fails on
 * demand.
 */
#include "platform/parallel/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/parallel/parallel_internal.h"

namespace {

// Which thread ran each piece, and how often each piece ran.
struct Record {
  explicit Record(std::size_t pieces) : runs(pieces) {}

  // The function keeps a pointer to this Record, so the Record must stay in place until the loop
  // has returned.
  std::function<void(std::size_t)> Work() {
    return [this](std::size_t i) {
      runs[i].fetch_add(1);
      std::lock_guard lock(mu);
      threads.insert(std::this_thread::get_id());
    };
  }
  void ExpectEachRanOnce() const {
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "piece " << i;
  }

  // Atomic, so that a piece handed to two threads at once would show as a count of 2 and not as a
  // data race.
  std::vector<std::atomic<int>> runs;
  std::mutex mu;
  std::set<std::thread::id> threads;
};

TEST(ParallelFor, RunsEveryPieceOnceOnAtMostTheThreadsAsked) {
  struct Case {
    std::size_t pieces;
    unsigned threads;
  } cases[] = {{0, 4}, {1, 4}, {3, 8}, {1000, 1}, {1000, 4}, {257, 0}};
  for (auto c : cases) {
    Record record(c.pieces);
    parallel::For(c.pieces, c.threads, record.Work());
    record.ExpectEachRanOnce();
    const unsigned asked = c.threads == 0 ? parallel::HardwareThreads() : c.threads;
    // An upper bound only: a quick thread may take all the pieces before another gets one. For 3
    // pieces on 8 threads the bound is 3.
    EXPECT_LE(record.threads.size(), std::min<std::size_t>(asked, c.pieces))
        << c.pieces << " pieces on " << c.threads;
  }
}

// The starter stands in for a system that runs out of threads: it starts the
// first `allowed` threads and then fails as std::jthread does.
TEST(ParallelFor, ThreadsThatCannotStartLeaveTheWorkToTheOthers) {
  struct Case {
    const char* name;
    int allowed;
    bool badAlloc;
  } cases[] = {
      {"no thread at all", 0, false},
      {"two of seven", 2, false},
      {"out of memory at the first", 0, true},
  };
  for (const auto& c : cases) {
    int started = 0;
    int attempts = 0;
    parallel::detail::Starter starter = [&](std::function<void()> fn) {
      ++attempts;
      // With allowed = 2 the third attempt throws, so attempts ends at 3, although ForWith wanted
      // seven helpers beside the calling thread.
      if (started == c.allowed) {
        if (c.badAlloc) throw std::bad_alloc();
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++started;
      return parallel::detail::StartThread(std::move(fn));
    };
    Record record(500);
    parallel::detail::ForWith(500, 8, record.Work(), starter);
    record.ExpectEachRanOnce();
    EXPECT_EQ(attempts, c.allowed + 1) << c.name << ": no further start after a failure";
    EXPECT_LE(record.threads.size(), static_cast<std::size_t>(c.allowed + 1)) << c.name;
    if (c.allowed == 0) {
      EXPECT_EQ(record.threads, std::set{std::this_thread::get_id()}) << c.name;
    }
  }
}

}  // namespace
