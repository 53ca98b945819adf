#include "platform/tui/program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/pty.h"
#include "platform/tui/renderer_internal.h"

namespace tui {
namespace {

using namespace std::chrono_literals;

struct stepMsg {};

// Shows views[i], moving to the next view on each timer tick and quitting on
// the last one; records the keys it receives. Hooks let a test act in Update.
class Scripted : public Model {
 public:
  explicit Scripted(std::vector<std::string> views, std::chrono::milliseconds every = 20ms)
      : views_(std::move(views)), every_(every) {}

  std::function<Cmd()> onInit;
  std::function<Cmd(const Msg&)> onOther;
  std::vector<std::string> keys;
  std::size_t index = 0;

  Cmd Init() override {
    if (onInit) return Batch({onInit(), tick()});
    return tick();
  }
  Cmd Update(const Msg& msg) override {
    if (std::any_cast<stepMsg>(&msg)) {
      if (index + 1 >= views_.size()) return Quit();
      ++index;
      return tick();
    }
    if (const auto* k = std::any_cast<KeyMsg>(&msg)) keys.push_back(k->Name);
    if (onOther) return onOther(msg);
    return {};
  }
  std::string View() override { return views_[index]; }

 private:
  Cmd tick() {
    return Tick(every_, [] { return Msg(stepMsg{}); });
  }
  std::vector<std::string> views_;
  std::chrono::milliseconds every_;
};

// The loop's output on a packet socket: each write is one packet.
class Packets {
 public:
  Packets() {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_), 0);
    EXPECT_EQ(::fcntl(fds_[1], F_SETFL, O_NONBLOCK), 0);
  }
  ~Packets() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int WriteFD() const { return fds_[0]; }
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    char buf[65536];
    for (ssize_t n; (n = ::recv(fds_[1], buf, sizeof buf, 0)) > 0;) out.emplace_back(buf, n);
    return out;
  }

 private:
  int fds_[2] = {-1, -1};
};

Options socketOptions(int fd, int fps = 1000) {
  Options o;
  o.FPS = fps;
  o.Input = false;
  o.OutputFD = fd;
  return o;
}

TEST(Run, DrawsEachChangedViewOnceInPlaceAndLeavesTheLast) {
  Packets out;
  Scripted m({"a\nA", "a\nA", "b", "b", "c"});
  Ending ending = Ending::Failed;
  ASSERT_FALSE(tui::Run(m, socketOptions(out.WriteFD()), &ending));
  EXPECT_EQ(ending, Ending::Quit);
  // A socket has no width: a row a line.
  const std::vector<std::string> want = {
      "\x1b[?25l" + PaintBytes("a\nA", 0),
      PaintBytes("b", 0),
      PaintBytes("c", 0),
      FinishBytes("c", 0) + "\x1b[?25h",
  };
  EXPECT_EQ(out.Take(), want);
}

struct countMsg {
  int n;
};

// Counts the messages of fifty tasks started at once, showing the count, and
// quits on the fiftieth.
class Counting : public Model {
 public:
  int seen = 0;
  Cmd Init() override {
    std::vector<Cmd> tasks;
    for (int i = 1; i <= 50; ++i) tasks.push_back(Cmd([i] { return Msg(countMsg{i}); }));
    return Batch(std::move(tasks));
  }
  Cmd Update(const Msg& msg) override {
    if (std::any_cast<countMsg>(&msg) && ++seen == 50) return Quit();
    return {};
  }
  std::string View() override { return "seen " + std::to_string(seen); }
};

TEST(Run, RepaintsAtMostOnceAFrame) {
  // At 5 frames a second the loop draws only a few of the fifty views, and
  // the last one at the end.
  Packets out;
  Counting c;
  ASSERT_FALSE(tui::Run(c, socketOptions(out.WriteFD(), 5)));
  const std::vector<std::string> frames = out.Take();
  ASSERT_GE(frames.size(), 2u);
  EXPECT_LE(frames.size(), 5u);
  EXPECT_EQ(frames.front().rfind("\x1b[?25l\r\0337\x1b[Jseen ", 0), 0u)
      << testing::PrintToString(frames.front());
  std::string all;
  for (const std::string& f : frames) all += f;
  EXPECT_TRUE(all.ends_with(FinishBytes("seen 50", 0) + "\x1b[?25h")) << testing::PrintToString(all);
}

TEST(Run, TasksDeliverAtMostOneMessageAndTimersFireInOrder) {
  std::vector<std::string> got;
  struct tagMsg {
    std::string s;
  };
  Scripted m({"v"}, 10s);
  m.onInit = [] {
    return Batch({
        Cmd([] { return Msg(); }),  // ends without a message
        Tick(30ms, [] { return Msg(tagMsg{"late"}); }),
        Tick(5ms, [] { return Msg(tagMsg{"early"}); }),
        Cmd([] { return Msg(tagMsg{"task"}); }),
    });
  };
  m.onOther = [&](const Msg& msg) -> Cmd {
    if (const auto* t = std::any_cast<tagMsg>(&msg)) got.push_back(t->s);
    if (got.size() == 3) return Quit();
    return {};
  };
  ASSERT_FALSE(tui::Run(m, PlainOptions()));
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2], "late");
  EXPECT_NE(std::find(got.begin(), got.end(), "task"), got.end());
  EXPECT_LT(std::find(got.begin(), got.end(), "early"), got.begin() + 2);
}

// A task first, then, once its worker is idle again, two tasks at once, the
// first of which waits until the model has the second one's message: run one
// after the other on that one worker, they would wait for ever.
class WaitingPair : public Model {
 public:
  struct warmMsg {};
  struct fromFirst {};
  struct fromSecond {};
  std::vector<std::string> order;

  Cmd Init() override {
    return Cmd([] { return Msg(warmMsg{}); });
  }
  Cmd Update(const Msg& msg) override {
    if (std::any_cast<warmMsg>(&msg)) {
      return Batch({Cmd([f = release_.get_future().share()] {
                      f.wait();
                      return Msg(fromFirst{});
                    }),
                    Cmd([] { return Msg(fromSecond{}); })});
    }
    if (std::any_cast<fromSecond>(&msg)) {
      order.push_back("second");
      release_.set_value();
    }
    if (std::any_cast<fromFirst>(&msg)) {
      order.push_back("first");
      return Quit();
    }
    return {};
  }
  std::string View() override { return ""; }

 private:
  std::promise<void> release_;
};

TEST(Run, TasksRunAtOnceEvenWhenOneWaitsForAnother) {
  for (int round = 0; round < 20; ++round) {
    WaitingPair m;
    ASSERT_FALSE(tui::Run(m, PlainOptions()));
    EXPECT_EQ(m.order, (std::vector<std::string>{"second", "first"}));
  }
}

TEST(Run, PlainModeWritesNothing) {
  Packets out;
  Scripted m({"a", "b"}, 1ms);
  Options o = PlainOptions();
  o.OutputFD = out.WriteFD();
  ASSERT_FALSE(tui::Run(m, o));
  EXPECT_TRUE(out.Take().empty());
  EXPECT_EQ(m.index, 1u);  // the model ran to its end all the same
}

TEST(Run, InputThatIsNotATerminalIsLeftForTheProgram) {
  // An answer piped in for a prompt after the display must still be there.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "y\n", 2), 2);
  Scripted m({"a", "b"}, 5ms);
  Options o = PlainOptions();
  o.Input = true;
  o.InputFD = fds[0];
  ASSERT_FALSE(tui::Run(m, o));
  EXPECT_TRUE(m.keys.empty());
  char buf[8] = {};
  EXPECT_EQ(::read(fds[0], buf, sizeof buf), 2);
  EXPECT_EQ(std::string(buf, 2), "y\n");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(Run, SignalsEndTheLoop) {
  struct Case {
    int sig;
    bool wantError;
    Ending ending;
  } cases[] = {{SIGINT, true, Ending::Interrupted},
               {SIGTERM, false, Ending::Terminated},
               {SIGHUP, false, Ending::Terminated},
               {SIGQUIT, false, Ending::Terminated}};
  for (const Case& c : cases) {
    Packets out;
    Scripted m({"running", "never shown"}, 60s);
    m.onInit = [sig = c.sig] {
      return Cmd([sig] {
        ::kill(::getpid(), sig);
        return Msg();
      });
    };
    Ending ending = Ending::Quit;
    errors::Error err = tui::Run(m, socketOptions(out.WriteFD()), &ending);
    EXPECT_EQ(static_cast<bool>(err), c.wantError) << c.sig;
    if (c.wantError) {
      EXPECT_TRUE(errors::Is(err, ErrInterrupted()));
      EXPECT_EQ(err.Message(), "program was interrupted");
    }
    EXPECT_EQ(ending, c.ending);
    const auto frames = out.Take();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back(), FinishBytes("running", 0) + "\x1b[?25h")
        << "the last frame stays, the cursor comes back";
    // The handlers are gone again: the signal's disposition is the default.
    struct sigaction now {};
    ::sigaction(c.sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL);
  }
}

TEST(Run, AModelThatThrowsEndsTheLoopWithAnErrorAndTheCursorBack) {
  Packets out;
  struct Throwing : Scripted {
    using Scripted::Scripted;
    Cmd Update(const Msg& msg) override {
      if (std::any_cast<stepMsg>(&msg)) throw std::runtime_error("boom");
      return {};
    }
  } t({"a", "b"}, 1ms);
  Ending ending = Ending::Quit;
  errors::Error err = tui::Run(t, socketOptions(out.WriteFD()), &ending);
  EXPECT_EQ(err.Message(), "model failed: boom");
  EXPECT_EQ(ending, Ending::Failed);
  const std::vector<std::string> want = {"\x1b[?25l" + PaintBytes("a", 0), FinishBytes("a", 0) + "\x1b[?25h"};
  EXPECT_EQ(out.Take(), want);
}

TEST(Run, ATaskThatThrowsEndsTheLoopWithAnError) {
  Scripted m({"a"}, 60s);
  m.onInit = [] { return Cmd([]() -> Msg { throw std::runtime_error("task broke"); }); };
  EXPECT_EQ(tui::Run(m, PlainOptions()).Message(), "command failed: task broke");
}

TEST(Run, OneLoopAtATime) {
  struct Nested : Scripted {
    using Scripted::Scripted;
    std::string inner;
    Cmd Init() override {
      Scripted other({"x"});
      inner = tui::Run(other, PlainOptions()).Message();
      return Quit();
    }
  } n({"v"});
  ASSERT_FALSE(tui::Run(n, PlainOptions()));
  EXPECT_EQ(n.inner, "an event loop is already running");
}

using testsupport::Pty;

Options ptyOptions(const Pty& p) {
  Options o;
  o.InputFD = p.Slave();
  o.OutputFD = p.Slave();
  return o;
}

TEST(RunOnATerminal, CtrlCArrivesAsAKeyInRawModeAndTheSettingsComeBack) {
  Pty pty(80, 24);
  const termios before = pty.Settings();
  ASSERT_TRUE(before.c_lflag & ICANON);
  Scripted m({"waiting"}, 60s);
  tcflag_t during = 0;
  m.onInit = [&] {
    during = pty.Settings().c_lflag;
    const char keys[] = "q\x03";
    static_cast<void>(!::write(pty.Master(), keys, 2));
    return Cmd();
  };
  m.onOther = [](const Msg& msg) -> Cmd {
    const auto* k = std::any_cast<KeyMsg>(&msg);
    if (k && k->Name == "ctrl+c") return Quit();
    return {};
  };
  ASSERT_FALSE(tui::Run(m, ptyOptions(pty)));
  EXPECT_EQ(m.keys, (std::vector<std::string>{"q", "ctrl+c"}));
  EXPECT_EQ(during & (ICANON | ECHO | ISIG), 0u) << "raw while running";
  const termios after = pty.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  // The terminal turns the newline into CR LF, as it does for everything drawn.
  EXPECT_EQ(pty.Read(), "\x1b[?25l\r\0337\x1b[Jwaiting\0338\r\x1b[Jwaiting\r\n\x1b[?25h");
}

TEST(RunOnATerminal, ANarrowTerminalRepaintsInPlaceCountingWrappedLines) {
  Pty pty(20, 40);
  const std::string wide(45, '#');  // 3 rows at 20 columns, 5 at 10
  // After the second view the terminal narrows to 10 columns.
  struct Resizing : Scripted {
    using Scripted::Scripted;
    Pty* pty = nullptr;
    Cmd Update(const Msg& msg) override {
      Cmd next = Scripted::Update(msg);
      if (std::any_cast<stepMsg>(&msg) && index == 2) {
        pty->Resize(10);
        ::kill(::getpid(), SIGWINCH);
      }
      return next;
    }
  } r({wide + "\none", wide + "\ntwo", wide + "\nthree"}, 40ms);
  r.pty = &pty;
  Options o = ptyOptions(pty);
  o.Input = false;
  ASSERT_FALSE(tui::Run(r, o));
  const std::string got = pty.Read();
  // Room for 4 rows at 20 columns for the second view; the third view is
  // drawn in 6 rows at 10 columns, however the resize and the frame fall.
  EXPECT_NE(got.find("\x1b[3A\0337" + wide + "\x1b[K\r\n\x1b[Jtwo"), std::string::npos)
      << testing::PrintToString(got);
  EXPECT_NE(got.find("\x1b[5A\0337" + wide), std::string::npos) << testing::PrintToString(got);
  EXPECT_EQ(got.find("\x1b[1A"), std::string::npos) << "never counted one row a line";
}

TEST(RunOnATerminal, AFatalSignalInTheModelRestoresTheTerminal) {
  Pty pty(80, 24);
  const termios before = pty.Settings();
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    struct Crashing : Scripted {
      using Scripted::Scripted;
      Cmd Update(const Msg& msg) override {
        if (std::any_cast<stepMsg>(&msg)) std::abort();
        return {};
      }
    } c({"drawn before the crash"}, 20ms);
    static_cast<void>(tui::Run(c, ptyOptions(pty)));
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const termios after = pty.Settings();
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  const std::string got = pty.Read();
  EXPECT_NE(got.find("drawn before the crash"), std::string::npos) << testing::PrintToString(got);
  EXPECT_NE(got.rfind("\x1b[?25h"), std::string::npos) << testing::PrintToString(got);
  EXPECT_GT(got.rfind("\x1b[?25h"), got.find("drawn before the crash"));
}

// Sets a signal's disposition for one test and puts the old one back.
class SignalDisposition {
 public:
  SignalDisposition(int sig, void (*handler)(int)) : sig_(sig) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    ::sigaction(sig, &sa, &old_);
  }
  ~SignalDisposition() { ::sigaction(sig_, &old_, nullptr); }
  SignalDisposition(const SignalDisposition&) = delete;
  SignalDisposition& operator=(const SignalDisposition&) = delete;

 private:
  int sig_;
  struct sigaction old_ {};
};

struct afterSignalMsg {};

// A hangup that the process ignores (nohup) does not end the loop, and is
// still ignored afterwards.
TEST(Run, AnIgnoredHangupLeavesTheLoopRunning) {
  SignalDisposition ignored(SIGHUP, SIG_IGN);
  Scripted m({"running"}, 60s);
  // The signal is sent, and handled if it is caught, before the message that
  // quits is posted.
  m.onInit = [] {
    return Cmd([] {
      ::kill(::getpid(), SIGHUP);
      return Msg(afterSignalMsg{});
    });
  };
  m.onOther = [](const Msg& msg) -> Cmd { return std::any_cast<afterSignalMsg>(&msg) ? Quit() : Cmd(); };
  Ending ending = Ending::Failed;
  ASSERT_FALSE(tui::Run(m, PlainOptions(), &ending));
  EXPECT_EQ(ending, Ending::Quit);
  struct sigaction now {};
  ::sigaction(SIGHUP, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// An output that can no longer be written (here a pipe nobody reads) ends the
// drawing, not the loop: the model runs to its end and the write error comes
// back with the ending of a quit.
TEST(Run, AFailedWriteStopsTheDrawingButNotTheModel) {
  SignalDisposition ignored(SIGPIPE, SIG_IGN);
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::close(fds[0]);
  Scripted m({"a", "b", "c"}, 5ms);
  Ending ending = Ending::Failed;
  errors::Error err = tui::Run(m, socketOptions(fds[1]), &ending);
  ::close(fds[1]);
  EXPECT_TRUE(err);
  EXPECT_EQ(ending, Ending::Quit);
  EXPECT_EQ(m.index, 2u) << "the model ran to its last view";
}

}  // namespace
}  // namespace tui
