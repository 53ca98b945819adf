#include "platform/parallel/parallel.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <vector>

#include "platform/parallel/parallel_internal.h"

namespace parallel {

unsigned HardwareThreads() { return std::max(1u, std::thread::hardware_concurrency()); }

void For(std::size_t pieces, unsigned threads, const std::function<void(std::size_t)>& work) {
  detail::ForWith(pieces, threads, work, detail::StartThread);
}

namespace detail {

std::jthread StartThread(std::function<void()> fn) { return std::jthread(std::move(fn)); }

void ForWith(std::size_t pieces, unsigned threads, const std::function<void(std::size_t)>& work,
             const Starter& start) {
  if (pieces == 0) return;
  if (threads == 0) threads = HardwareThreads();
  const std::size_t helpers = std::min<std::size_t>(threads, pieces) - 1;

  std::atomic<std::size_t> next{0};
  auto drain = [&next, &work, pieces] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < pieces;) work(i);
  };
  {
    // Declared before the threads, so it outlives them: they are joined first.
    std::vector<std::jthread> pool;
    try {
      pool.reserve(helpers);
      for (std::size_t i = 0; i < helpers; ++i) pool.push_back(start(drain));
    } catch (const std::system_error&) {
      // No more threads to be had: the ones running and this one share the rest.
    } catch (const std::bad_alloc&) {
    }
    drain();
  }
}

}  // namespace detail
}  // namespace parallel
