// Messages and commands of the event loop.
//
// A message is any value (std::any): the loop hands it to the model's Update,
// which inspects its type. A command is work the loop performs for the model:
// a task that runs in the background and delivers at most one message, a timer
// that delivers a message after a delay, a batch of commands, or quit.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace tui {

using Msg = std::any;

// A key press. Name is "ctrl+c" for that combination (and "ctrl+a" .. "ctrl+z"
// likewise), "enter", "tab", "esc", "backspace", "space", "up", "down", "left",
// "right", "home", "end", "delete", "alt+" followed by a key, or the typed
// character itself ("a", "Q", "é").
struct KeyMsg {
  std::string Name;
};

// A timer's message maker: called on the loop's thread when the timer is due.
using TickFn = std::function<Msg()>;

class Cmd {
 public:
  // A task: runs on one of the loop's pooled worker threads (a new one only when
  // none is idle); its message, when it gives one (a non-empty std::any), is
  // delivered to Update on the loop's thread.
  using Task = std::function<Msg()>;

  Cmd() = default;  // no command
  // A task command; an empty function gives no command.
  Cmd(Task task) {
    if (task) kind_ = std::move(task);
  }

  explicit operator bool() const { return !std::holds_alternative<std::monostate>(kind_); }

  // What the command is, for models that inspect the commands they get.
  enum class Kind { None, Task, Timer, Batch, Quit };
  Kind GetKind() const { return static_cast<Kind>(kind_.index()); }
  // The commands of a batch; empty for any other kind.
  const std::vector<Cmd>& Batched() const;

 private:
  friend class Program;
  friend Cmd Batch(std::vector<Cmd> cmds);
  friend Cmd Tick(std::chrono::nanoseconds delay, TickFn fn);
  friend Cmd Quit();

  struct Timer {
    std::chrono::nanoseconds delay;
    TickFn fn;
  };
  struct QuitTag {};

  // In the order of Kind.
  std::variant<std::monostate, Task, Timer, std::vector<Cmd>, QuitTag> kind_;
};

// Runs every command given at once; commands that are none are left out, and
// a batch of none is none.
Cmd Batch(std::vector<Cmd> cmds);

// Delivers fn's message once the delay has passed. Timers run on the loop's own
// thread: no thread is started for them.
Cmd Tick(std::chrono::nanoseconds delay, TickFn fn);

// Ends the loop once the current message has been handled.
Cmd Quit();

}  // namespace tui
