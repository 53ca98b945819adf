#include "platform/tui/terminal_internal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

#include "platform/process/ending_signals.h"

namespace tui {

namespace {

// State read by the signal handlers: set before they are installed and
// cleared after they are removed, so they see it whole.
int gSignalPipe = -1;
int gInputFD = -1;
int gOutputFD = -1;
termios gSavedTermios{};
volatile sig_atomic_t gRaw = 0;
volatile sig_atomic_t gCursorHidden = 0;

std::atomic<bool> gLoopRunning{false};

constexpr int kWatched[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH};
struct sigaction gWatchedOld[std::size(kWatched)];
bool gWatchedInstalled[std::size(kWatched)] = {};

// Every other signal that ends the process (SIGPIPE included, for a caller
// that does not ignore it) restores the terminal before it takes its course.
// The ones the watch catches are left to its handler.
constexpr bool watched(int sig) {
  for (int w : kWatched) {
    if (w == sig) return true;
  }
  return false;
}
constexpr auto& kFatal = process::kEndingSignals;
struct sigaction gFatalOld[std::size(kFatal)];
bool gFatalInstalled[std::size(kFatal)] = {};

void onWatched(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  if (gSignalPipe >= 0) static_cast<void>(!::write(gSignalPipe, &b, 1));
  errno = saved;
}

// Only async-signal-safe calls: tcsetattr, write, sigaction, raise.
void restoreFromSignal() {
  if (gRaw) {
    ::tcsetattr(gInputFD, TCSANOW, &gSavedTermios);
    gRaw = 0;
  }
  if (gCursorHidden) {
    static constexpr char kShow[] = "\x1b[?25h\r\n";
    static_cast<void>(!::write(gOutputFD, kShow, sizeof kShow - 1));
    gCursorHidden = 0;
  }
}

void onFatal(int sig) {
  restoreFromSignal();
  for (std::size_t i = 0; i < std::size(kFatal); ++i) {
    if (kFatal[i] == sig && gFatalInstalled[i]) ::sigaction(sig, &gFatalOld[i], nullptr);
  }
  // Delivered once this handler returns (the signal is blocked in it), now
  // with the disposition that was there before the loop: the default, or the
  // program's own last handler (which removes its temporary files).
  ::raise(sig);
}

}  // namespace

errors::Result<std::unique_ptr<SignalWatch>> SignalWatch::Start() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    return errors::New(fmt::format("signal pipe: {}", std::strerror(errno)));
  }
  std::unique_ptr<SignalWatch> w(new SignalWatch());
  w->readFD_ = fds[0];
  w->writeFD_ = fds[1];
  gSignalPipe = fds[1];
  struct sigaction sa {};
  sa.sa_handler = onWatched;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kWatched); ++i) {
    ::sigaction(kWatched[i], nullptr, &gWatchedOld[i]);
    // A signal that ends the process and is ignored (nohup, a background
    // job of a shell) stays ignored. (SIGWINCH only ever steers the display.)
    gWatchedInstalled[i] = kWatched[i] == SIGWINCH || gWatchedOld[i].sa_handler != SIG_IGN;
    if (gWatchedInstalled[i]) ::sigaction(kWatched[i], &sa, nullptr);
  }
  return w;
}

SignalWatch::~SignalWatch() {
  for (std::size_t i = 0; i < std::size(kWatched); ++i) {
    if (gWatchedInstalled[i]) ::sigaction(kWatched[i], &gWatchedOld[i], nullptr);
    gWatchedInstalled[i] = false;
  }
  gSignalPipe = -1;
  ::close(readFD_);
  ::close(writeFD_);
}

std::vector<int> SignalWatch::Take() {
  std::vector<int> sigs;
  unsigned char buf[64];
  for (;;) {
    const ssize_t n = ::read(readFD_, buf, sizeof buf);
    if (n <= 0) break;
    sigs.insert(sigs.end(), buf, buf + n);
  }
  return sigs;
}

TerminalGuard::TerminalGuard(int inputFD, int outputFD) {
  gInputFD = inputFD;
  gOutputFD = outputFD;
  struct sigaction sa {};
  sa.sa_handler = onFatal;
  sigemptyset(&sa.sa_mask);
  for (std::size_t i = 0; i < std::size(kFatal); ++i) {
    if (watched(kFatal[i])) continue;
    struct sigaction old {};
    ::sigaction(kFatal[i], nullptr, &old);
    // A signal the process ignores stays ignored.
    gFatalInstalled[i] = old.sa_handler != SIG_IGN;
    if (gFatalInstalled[i]) ::sigaction(kFatal[i], &sa, &gFatalOld[i]);
  }
}

TerminalGuard::~TerminalGuard() {
  if (gRaw) {
    ::tcsetattr(gInputFD, TCSANOW, &gSavedTermios);
    gRaw = 0;
  }
  gCursorHidden = 0;
  for (std::size_t i = 0; i < std::size(kFatal); ++i) {
    if (gFatalInstalled[i]) ::sigaction(kFatal[i], &gFatalOld[i], nullptr);
    gFatalInstalled[i] = false;
  }
}

errors::Error TerminalGuard::EnterRawMode() {
  if (!::isatty(gInputFD)) return {};
  termios t{};
  if (::tcgetattr(gInputFD, &t) != 0) {
    return errors::New(fmt::format("read terminal settings: {}", std::strerror(errno)));
  }
  gSavedTermios = t;
  t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  gRaw = 1;  // before the change: a signal in between restores what was saved
  if (::tcsetattr(gInputFD, TCSANOW, &t) != 0) {
    gRaw = 0;
    return errors::New(fmt::format("set raw mode: {}", std::strerror(errno)));
  }
  return {};
}

bool TerminalGuard::Raw() const { return gRaw != 0; }

void TerminalGuard::SetCursorHidden(bool hidden) { gCursorHidden = hidden ? 1 : 0; }

bool ClaimLoop() { return !gLoopRunning.exchange(true); }
void ReleaseLoop() { gLoopRunning.store(false); }

}  // namespace tui
