/*
 * Builds the commands that a model hands to the event loop, which tells them apart by the
 * alternative held in kind_.
 */
#include "platform/tui/command.h"

namespace tui {

const std::vector<Cmd>& Cmd::Batched() const {
  static const std::vector<Cmd> none;
  if (const auto* b = std::get_if<std::vector<Cmd>>(&kind_)) return *b;
  return none;
}

Cmd Batch(std::vector<Cmd> cmds) {
  std::vector<Cmd> kept;
  for (Cmd& c : cmds) {
    if (c) kept.push_back(std::move(c));
  }
  if (kept.empty()) return {};
  // A single survivor is returned bare, so a batch of one timer reports Kind::Timer.
  if (kept.size() == 1) return std::move(kept.front());
  Cmd batch;
  batch.kind_ = std::move(kept);
  return batch;
}

Cmd Tick(std::chrono::nanoseconds delay, TickFn fn) {
  Cmd c;
  if (fn) c.kind_ = Cmd::Timer{delay, std::move(fn)};
  return c;
}

Cmd Quit() {
  Cmd c;
  c.kind_ = Cmd::QuitTag{};
  return c;
}

}  // namespace tui
