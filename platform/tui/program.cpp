// The event loop: one thread (the caller's) that waits in ppoll on the
// mailbox of the background tasks, the signal pipe and the input, runs the
// timers that are due, hands each message to the model and repaints at most
// once a frame.
#include "platform/tui/program.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "platform/scope/scope_exit.h"
#include "platform/tui/keys.h"
#include "platform/tui/renderer_internal.h"
#include "platform/tui/task_pool_internal.h"
#include "platform/tui/terminal_internal.h"

namespace tui {

namespace {

using Clock = std::chrono::steady_clock;

// Messages from background tasks, with an eventfd that wakes the loop. Shared
// with the tasks, which may outlive the loop.
class Mailbox {
 public:
  static errors::Result<std::shared_ptr<Mailbox>> Make() {
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) return errors::New(fmt::format("eventfd: {}", std::strerror(errno)));
    return std::make_shared<Mailbox>(fd);
  }
  explicit Mailbox(int fd) : fd_(fd) {}
  ~Mailbox() { ::close(fd_); }
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  void Post(Msg msg) {
    {
      std::lock_guard lock(mu_);
      msgs_.push_back(std::move(msg));
    }
    const std::uint64_t one = 1;
    static_cast<void>(!::write(fd_, &one, sizeof one));
  }
  std::deque<Msg> TakeAll() {
    std::uint64_t n;
    static_cast<void>(!::read(fd_, &n, sizeof n));
    std::lock_guard lock(mu_);
    return std::exchange(msgs_, {});
  }
  int FD() const { return fd_; }

 private:
  int fd_;
  std::mutex mu_;
  std::deque<Msg> msgs_;
};

// What a task that threw delivers instead of its message.
struct taskFailedMsg {
  std::string what;
};

std::string exceptionText(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

const errors::Error& ErrInterrupted() {
  static const errors::Error err = errors::New("program was interrupted");
  return err;
}

class Program {
 public:
  Program(Model& model, const Options& opts) : model_(model), opts_(opts), renderer_(opts.OutputFD) {
    frame_ = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / std::max(1, opts.FPS);
  }

  errors::Error Run(Ending& ending) {
    auto mb = Mailbox::Make();
    if (!mb) return fail(ending, mb.error());
    mailbox_ = std::move(*mb);
    pool_ = TaskPool::Make();
    scope::ScopeExit closePool([this] { pool_->Close(); });

    std::unique_ptr<SignalWatch> signals;
    if (opts_.CatchSignals) {
      auto w = SignalWatch::Start();
      if (!w) return fail(ending, w.error());
      signals = std::move(*w);
    }
    TerminalGuard terminal(opts_.InputFD, opts_.OutputFD);
    if (opts_.Input) {
      if (auto err = terminal.EnterRawMode()) return fail(ending, err);
    }
    // Input that is not a terminal is left unread: it may hold what the
    // program reads after the loop (an answer piped in).
    readInput_ = opts_.Input && ::isatty(opts_.InputFD);
    if (opts_.Renderer) resize();

    errors::Error err;
    bool modelBroken = false;
    try {
      err = loop(signals.get(), terminal, ending);
    } catch (...) {
      err = errors::New("model failed: " + exceptionText(std::current_exception()));
      ending = Ending::Failed;
      modelBroken = true;
    }

    if (drawing()) {
      // The last frame stays; after a failure of the model its view is not
      // asked for again.
      std::string view;
      bool draw = !modelBroken;
      if (draw) {
        try {
          view = filtered(model_.View());
        } catch (...) {
          draw = false;
        }
      }
      drawErr_ = renderer_.Finish(view, draw);
    }
    terminal.SetCursorHidden(false);
    // A display that could not be written does not change how the loop ended;
    // it is reported when nothing else is.
    if (!err && drawErr_) err = drawErr_;
    return err;
  }

 private:
  errors::Error fail(Ending& ending, errors::Error err) {
    ending = Ending::Failed;
    return err;
  }

  void resize() {
    const TermSize size = TerminalSize(opts_.OutputFD);
    renderer_.SetSize(size.Cols, size.Rows);
  }

  bool drawing() const { return opts_.Renderer && !drawErr_; }

  std::string filtered(std::string view) const {
    if (opts_.Filter) return opts_.Filter(view);
    return view;
  }

  errors::Error loop(SignalWatch* signals, TerminalGuard& terminal, Ending& ending) {
    execute(model_.Init());
    bool dirty = true;
    bool forcePaint = false;
    Clock::time_point nextFrame = Clock::now();

    for (;;) {
      if (failure_) return fail(ending, *failure_);
      if (quit_) {
        ending = Ending::Quit;
        return {};
      }

      // Timers due now, earliest first.
      while (!timers_.empty() && timers_.begin()->first <= Clock::now() && !quit_ && !failure_) {
        TickFn fn = std::move(timers_.begin()->second);
        timers_.erase(timers_.begin());
        if (Msg m = fn(); m.has_value()) {
          deliver(m);
          dirty = true;
        }
      }
      if (quit_ || failure_) continue;

      const Clock::time_point now = Clock::now();
      if (drawing() && (dirty || forcePaint) && now >= nextFrame) {
        std::string view = filtered(model_.View());
        // Told before the write that hides the cursor, so a crash during it
        // still shows the cursor again.
        terminal.SetCursorHidden(true);
        // An output that can no longer be written (a terminal hung up, a
        // closed pipe) ends the drawing but not the loop: the model and its
        // tasks run on to their end, undrawn.
        drawErr_ = renderer_.Paint(view, forcePaint);
        dirty = forcePaint = false;
        nextFrame = now + frame_;
      }

      // Sleep until a message, a signal, a key, the next timer or the next
      // frame that has something to draw.
      std::optional<Clock::time_point> deadline;
      if (!timers_.empty()) deadline = timers_.begin()->first;
      if (drawing() && (dirty || forcePaint))
        deadline = deadline ? std::min(*deadline, nextFrame) : nextFrame;

      pollfd fds[3];
      nfds_t n = 0;
      fds[n++] = {mailbox_->FD(), POLLIN, 0};
      const int sigIndex = signals ? static_cast<int>(n) : -1;
      if (signals) fds[n++] = {signals->FD(), POLLIN, 0};
      const int inIndex = readInput_ ? static_cast<int>(n) : -1;
      if (readInput_) fds[n++] = {opts_.InputFD, POLLIN, 0};

      timespec ts{};
      timespec* timeout = nullptr;
      if (deadline) {
        const auto left = std::max(Clock::duration::zero(), *deadline - Clock::now());
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        timeout = &ts;
      }
      const int ready = ::ppoll(fds, n, timeout, nullptr);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return fail(ending, errors::New(fmt::format("poll: {}", std::strerror(errno))));
      }
      if (ready == 0) continue;

      if (sigIndex >= 0 && (fds[sigIndex].revents & POLLIN)) {
        for (int sig : signals->Take()) {
          if (sig == SIGINT) {
            ending = Ending::Interrupted;
            return ErrInterrupted();
          }
          // A hangup (the terminal closed, the connection dropped) and a
          // quit request end the loop as a terminate request does.
          if (sig == SIGTERM || sig == SIGHUP || sig == SIGQUIT) {
            ending = Ending::Terminated;
            return {};
          }
          if (sig == SIGWINCH && drawing()) {
            resize();
            forcePaint = true;
          }
        }
      }
      if (fds[0].revents & POLLIN) {
        for (Msg& m : mailbox_->TakeAll()) {
          if (quit_ || failure_) break;
          deliver(m);
          dirty = true;
        }
      }
      if (inIndex >= 0 && fds[inIndex].revents) {
        char buf[256];
        const ssize_t got = ::read(opts_.InputFD, buf, sizeof buf);
        if (got > 0) {
          for (const KeyMsg& key : ParseKeys(std::string_view(buf, static_cast<std::size_t>(got)))) {
            if (quit_ || failure_) break;
            deliver(Msg(key));
            dirty = true;
          }
        } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
          readInput_ = false;  // end of input or a broken one: stop reading it
        }
      }
    }
  }

  void deliver(const Msg& m) {
    if (const auto* f = std::any_cast<taskFailedMsg>(&m)) {
      failure_ = errors::New("command failed: " + f->what);
      return;
    }
    execute(model_.Update(m));
  }

  void execute(Cmd cmd) {
    if (auto* task = std::get_if<Cmd::Task>(&cmd.kind_)) {
      pool_->Run([mb = mailbox_, fn = std::move(*task)] {
        Msg m;
        try {
          m = fn();
        } catch (...) {
          m = taskFailedMsg{exceptionText(std::current_exception())};
        }
        if (m.has_value()) mb->Post(std::move(m));
      });
    } else if (auto* timer = std::get_if<Cmd::Timer>(&cmd.kind_)) {
      timers_.emplace(Clock::now() + std::chrono::duration_cast<Clock::duration>(timer->delay),
                      std::move(timer->fn));
    } else if (auto* batch = std::get_if<std::vector<Cmd>>(&cmd.kind_)) {
      for (Cmd& c : *batch) execute(std::move(c));
    } else if (std::holds_alternative<Cmd::QuitTag>(cmd.kind_)) {
      quit_ = true;
    }
  }

  Model& model_;
  const Options& opts_;
  Renderer renderer_;
  Clock::duration frame_;
  std::shared_ptr<Mailbox> mailbox_;
  std::shared_ptr<TaskPool> pool_;
  std::multimap<Clock::time_point, TickFn> timers_;
  bool quit_ = false;
  bool readInput_ = false;
  errors::Error drawErr_;  // the write that ended the drawing
  std::optional<errors::Error> failure_;
};

errors::Error Run(Model& model, const Options& options, Ending* ending) {
  Ending how = Ending::Failed;
  scope::ScopeExit report([&] {
    if (ending) *ending = how;
  });
  if (!ClaimLoop()) return errors::New("an event loop is already running");
  scope::ScopeExit release([] { ReleaseLoop(); });
  Program program(model, options);
  return program.Run(how);
}

}  // namespace tui
