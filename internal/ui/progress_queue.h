// The bounded, closable queue that carries progress from the encode task to
// the display: a send that never waits, a receive that waits.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace ui {

// One progress report of the encode: input samples decoded so far and the
// input samples expected, at the input's rate.
struct ProgressUpdate {
  std::int64_t SamplesProcessed = 0;
  std::int64_t TotalSamples = 0;
};

class ProgressQueue {
 public:
  explicit ProgressQueue(std::size_t capacity) : capacity_(capacity) {}

  // Adds the update unless the queue is full or closed (then it is dropped);
  // never waits. True when it was added.
  bool TrySend(ProgressUpdate u);

  // The oldest update, waiting for one; nothing once the queue is closed and
  // empty.
  std::optional<ProgressUpdate> Receive();

  // No more sends; waiting receivers wake. Closing twice is harmless.
  void Close();

 private:
  const std::size_t capacity_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<ProgressUpdate> items_;
  bool closed_ = false;
};

}  // namespace ui
