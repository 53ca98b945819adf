/*
 * Starts a program either on plain pipes or inside a private tmux server, and hands back what it
 * printed and how it ended. RunProgram forks, then feeds input, drains both output pipes and times
 * an optional signal in one poll loop, and reaps the child only after both pipes have closed.
 * TmuxPane builds one shell command line in its constructor; its other methods send tmux commands
 * to that server through Tmux() or read files the system and the pane's shell leave behind.
 * Nothing is pushed to the caller, so the waiting methods poll at fixed intervals.
 */
#include "tests/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "internal/encoder/testing/media.h"
#include "platform/scope/scope_exit.h"
#include "tests/fixtures.h"

extern char** environ;

namespace e2e {

const std::string& Binary() {
  static const std::string path = ZARVO_BINARY;
  return path;
}

namespace {

// Resetting to -1 makes a second call harmless, and the rest of RunProgram reads -1 as "already
// closed".
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

Result RunProgram(const std::vector<std::string>& args, const RunOptions& options,
                  const std::string& program) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  scope::ScopeExit closeAll([&] {
    for (int* p : {in, out, err}) {
      closeFd(p[0]);
      closeFd(p[1]);
    }
  });
  Result result;
  // Without O_CLOEXEC the program would inherit the write end of its own input and never see end
  // of file there. Runs started from parallel threads would also hold each other's pipes open.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
    result.err = std::string("pipe: ") + std::strerror(errno);
    return result;
  }

  // Both pointer arrays are built before the fork, because allocating in the child of a threaded
  // process can deadlock. They point into the strings, so argvStore and envStore must not change
  // afterwards.
  std::vector<std::string> argvStore{program};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  for (char** e = environ; *e != nullptr; ++e) envStore.emplace_back(*e);
  envStore.insert(envStore.end(), options.env.begin(), options.env.end());
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) {
    result.err = std::string("fork: ") + std::strerror(errno);
    return result;
  }
  // In the child, dup2 copies lose the close-on-exec flag, so just descriptors 0 to 2 carry over
  // from the pipes. Failures leave through _exit with 127, as a shell reports a command it cannot
  // run, without flushing stdio buffers copied from the parent.
  if (pid == 0) {
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(127);
    if (options.closeStdin) {
      ::close(0);
    } else {
      ::dup2(in[0], 0);
    }
    if (!options.stdoutFile.empty()) {
      int fd = ::open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) ::_exit(127);
      ::dup2(fd, 1);
    } else {
      ::dup2(out[1], 1);
    }
    // Both the ignored signal and the limit survive execve.
    if (options.fileSizeLimit > 0) {
      // A write past the limit then fails with EFBIG, as on a full disk.
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::dup2(err[1], 2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }

  // The parent must drop the child's ends: while it held a write end itself, read would never
  // report end of file and the loop below would not finish.
  closeFd(in[0]);
  closeFd(out[1]);
  closeFd(err[1]);
  // Closing in[1] gives the program its end of file even when there is no input, and the resulting
  // -1 keeps the loop from sending twice.
  auto sendInput = [&] {
    if (options.beforeInput) options.beforeInput();
    if (options.input) {
      // Small answers fit in the pipe's buffer, so this write does not block.
      ssize_t n = ::write(in[1], options.input->data(), options.input->size());
      static_cast<void>(n);
    }
    closeFd(in[1]);
  };
  if (options.inputAfter.empty()) sendInput();

  bool signalled = options.signalToSend == 0;
  std::optional<std::chrono::steady_clock::time_point> signalAt;
  while (out[0] >= 0 || err[0] >= 0) {
    // poll skips negative descriptors, so a stream that has closed needs no special case.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int timeout = -1;
    if (signalAt) {
      // With a 300 ms delay and 120 ms gone, about 180 is left. An overdue time is clamped to 0,
      // since a negative timeout would block without limit.
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*signalAt - std::chrono::steady_clock::now());
      timeout = static_cast<int>(std::max<std::int64_t>(left.count(), 0));
    }
    if (::poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // A hangup can arrive without POLLIN; the read then returns 0, which closes that end and
      // lets the loop finish.
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        closeFd(i == 0 ? out[0] : err[0]);
        continue;
      }
      (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
    }
    // The search covers all output so far, so a text split across two reads is still found.
    if (in[1] >= 0 && result.out.find(options.inputAfter) != std::string::npos) sendInput();
    if (!signalled && !signalAt && result.out.find(options.signalAfter) != std::string::npos) {
      signalAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.signalDelayMs);
    }
    // The child has not been reaped yet, so its pid cannot have passed to another process.
    if (!signalled && signalAt && std::chrono::steady_clock::now() >= *signalAt) {
      ::kill(pid, options.signalToSend);
      signalled = true;
    }
  }

  // Waiting before the pipes were drained could hang on a child blocked on a full pipe.
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
  return result;
}

// A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s', and an
// empty string becomes ''.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  out.push_back('\'');
  return out;
}

bool TmuxPane::Available() { return encoder::testing::RunCommand({"tmux", "-V"}).status == 0; }

TmuxPane::TmuxPane(const std::string& dir, const std::vector<std::string>& args, const std::string& setup)
    : dir_(dir) {
  static int count = 0;
  // The pid separates test processes and the counter separates panes within one, so no two live
  // panes share a server.
  socket_ = fmt::format("zarvo-e2e-pane-{}-{}", ::getpid(), ++count);
  // setup goes in unquoted as shell text, so it must bring its own trailing space or separator.
  std::string cmd = fmt::format("cd {} && {}{}", ShellQuote(dir), setup, ShellQuote(Binary()));
  for (const auto& a : args) cmd.append(" ").append(ShellQuote(a));
  // echo comes first because $? holds the program's status only until the next command; death by
  // signal 10 shows as 138. The sleep keeps the pane alive for reading.
  cmd += "; echo \"EXIT:$?\"; stty -a > stty.txt; sleep 600";
  // The clipboard option is set before the session exists, so it holds from the
  // program's first byte on: OSC 52 then fills a paste buffer a test can read.
  encoder::testing::CommandResult r =
      Tmux({"start-server", ";", "set-option", "-g", "set-clipboard", "on", ";", "new-session", "-d", "-x",
            "100", "-y", "40", "sh", "-c", cmd});
  // This tells whether tmux accepted the session, not whether the program ran.
  started_ = r.status == 0;
  if (!started_) startError_ = r.err;
}

TmuxPane::~TmuxPane() { static_cast<void>(Tmux({"kill-server"})); }

std::string TmuxPane::Screen() { return Tmux({"capture-pane", "-p", "-S", "-", "-t", "0"}).out; }

// 600 rounds of 50 ms give at least 30 seconds before giving up.
bool TmuxPane::WaitFor(std::string_view text) {
  for (int i = 0; i < 600; ++i) {
    if (Screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

pid_t TmuxPane::ProgramPid() {
  const std::string shell = Tmux({"display-message", "-p", "-t", "0", "#{pane_pid}"}).out;
  if (shell.empty()) return 0;
  // stoi stops at the first character that is not a digit, so the newline here does no harm and a
  // list of children yields its first pid.
  const int shellPid = std::stoi(shell);
  const std::string children = ReadText(fmt::format("/proc/{0}/task/{0}/children", shellPid));
  return children.empty() ? 0 : static_cast<pid_t>(std::stoi(children));
}

void TmuxPane::Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "0"};
  args.insert(args.end(), keys.begin(), keys.end());
  static_cast<void>(Tmux(args));
}

std::string TmuxPane::Title() {
  const std::string title = Tmux({"display-message", "-p", "-t", "0", "#{pane_title}"}).out;
  return title.substr(0, title.find('\n'));
}

std::string TmuxPane::Buffers() { return Tmux({"list-buffers"}).out; }

std::string TmuxPane::CursorFlag() {
  const std::string flag = Tmux({"display-message", "-p", "-t", "0", "#{cursor_flag}"}).out;
  return flag.substr(0, flag.find('\n'));
}

std::string TmuxPane::Stty() {
  const std::string path = fmt::format("{}/stty.txt", dir_);
  // The shell creates the file before stty writes to it, so the wait, about 5 seconds at most, is
  // for content rather than existence.
  for (int i = 0; i < 100 && ReadText(path).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return ReadText(path);
}

void TmuxPane::Close() { static_cast<void>(Tmux({"kill-server"})); }

bool TmuxPane::WaitForRepaints() {
  std::string last = Screen();
  // Several repaints between two polls count as one change.
  for (int changes = 0, i = 0; changes < 2; ++i) {
    if (i == 600) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string now = Screen();
    if (now != last) {
      ++changes;
      last = std::move(now);
    }
  }
  return true;
}

encoder::testing::CommandResult TmuxPane::Tmux(std::vector<std::string> args) {
  // -L selects this pane's own server, and -f /dev/null keeps the user's tmux configuration from
  // altering results.
  args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
  return encoder::testing::RunCommand(args);
}

}  // namespace e2e
