// The bounded, closable queue that carries progress from the encode task to
// the display: a send that never waits, a receive that waits. ProgressSender
// feeds it from the encoder's callback at most once a frame.
#pragma once

#include <chrono>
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

// Offers the encoder's reports to a queue at most once per interval. The
// engine reports once per decoded frame, thousands of times a second on a
// fast input, while the display shows one state a frame: every report sent
// wakes the receiving task and the event loop, so the reports in between are
// only kept, the latest replacing the one before, and Flush sends the one
// still held when the encode ends. Used by the encode task alone.
class ProgressSender {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressSender(ProgressQueue& queue, Clock::duration interval) : queue_(queue), interval_(interval) {}

  // Sends u when an interval has passed since the last send (the first report
  // goes at once), else keeps it. Never waits: a full queue drops it.
  void Report(ProgressUpdate u, Clock::time_point now);

  // Sends the report kept since the last send, if any.
  void Flush();

 private:
  ProgressQueue& queue_;
  const Clock::duration interval_;
  std::optional<Clock::time_point> lastSend_;
  std::optional<ProgressUpdate> held_;
};

}  // namespace ui
