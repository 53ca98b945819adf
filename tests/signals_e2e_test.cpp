// Every way a run ends, against a real earlier episode at the output path: a
// standard output closed early, the signals that end a run (through pipes and
// on a terminal), a run killed outright and two runs writing one output. Each
// leaves either the earlier episode byte for byte or the new one in place, and
// never a ".partial" file beside it.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "internal/encoder/testing/media.h"
#include "platform/scope/scope_exit.h"
#include "tests/fixtures.h"
#include "tests/process.h"
#include "tests/terminal_checks.h"

namespace e2e {
namespace {

using encoder::testing::Probe;
using encoder::testing::ReadFile;
using Bytes = std::vector<std::uint8_t>;

// The 3 s master encoded once in Hugo mode: what the earlier episode holds.
const Bytes& earlierEpisodeBytes() {
  static const Bytes bytes = [] {
    testsupport::TempDir dir("signals-e2e-earlier");
    const std::string md = MakeSite(dir, "ep42.md", EpisodeMarkdown("42", "Pilot"));
    Result run = RunProgram({SharedMedia().wav, md}, In(dir.Path(), "n\n"));
    if (run.status != 0) {
      ADD_FAILURE() << "cannot make the earlier episode: " << run.err;
      return Bytes();
    }
    return ReadFile(dir.File("BWP42.mp3"));
  }();
  return bytes;
}

// A Hugo site whose episode's output, BWP42.mp3, already holds a real episode.
struct EarlierEpisode {
  EarlierEpisode() {
    std::ofstream out(output, std::ios::binary);
    const Bytes& bytes = earlierEpisodeBytes();
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  testsupport::TempDir dir{"signals-e2e"};
  std::string md = MakeSite(dir, "ep42.md", EpisodeMarkdown("42", "Pilot"));
  std::string mdBefore = ReadText(md);
  std::string output = dir.File("BWP42.mp3");
};

// The temporary files beside the output.
std::vector<std::string> partials(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.find(".partial-") != std::string::npos) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void expectEarlierEpisode(const EarlierEpisode& ep) {
  EXPECT_EQ(ReadFile(ep.output), earlierEpisodeBytes()) << "the earlier episode, byte for byte";
  EXPECT_EQ(ReadText(ep.md), ep.mdBefore);
  EXPECT_EQ(partials(ep.dir.Path()), std::vector<std::string>{});
}

// The episode of the master encoded now is in place, whole.
void expectNewEpisode(const EarlierEpisode& ep, double seconds) {
  auto probe = Probe(ep.output);
  ASSERT_TRUE(probe) << probe.error().Message();
  EXPECT_NEAR(std::stod((*probe)["format"]["duration"].get<std::string>()), seconds, 0.1);
  EXPECT_EQ(partials(ep.dir.Path()), std::vector<std::string>{});
}

// The program's arguments run by bash inside a command line that names the
// program as "$0" and its arguments as "$@".
std::vector<std::string> underBash(const std::string& line, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-c", line, Binary()};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// Plain mode, through pipes. A closed standard output must not lose the
// finished encode: the new episode is put in place and its statistics are
// taken (the front matter gets them, as answered on standard input). SIGHUP
// and SIGQUIT end the run as a cancel; SIGUSR1 and SIGALRM end the process
// with their own status; none leaves a temporary file.
TEST(Signals, PlainRunsEndCleanlyAtTheOutputPath) {
  enum class Outcome { NewEpisode, Cancelled, EndedBySignal };
  struct Case {
    const char* name;
    const char* shell;  // the bash command line around the program; empty: run directly
    int signal;         // sent once the plan is out, after delayMs
    int delayMs;
    Outcome outcome;
    int outLines;  // lines that reach the test's own standard output, -1: not looked at
  };
  const Case cases[] = {
      {"| head -1", R"("$0" "$@" | head -1; exit "${PIPESTATUS[0]}")", 0, 0, Outcome::NewEpisode, 1},
      {"| true", R"("$0" "$@" | true; exit "${PIPESTATUS[0]}")", 0, 0, Outcome::NewEpisode, 0},
      {"2>&1 | true", R"("$0" "$@" 2>&1 | true; exit "${PIPESTATUS[0]}")", 0, 0, Outcome::NewEpisode, 0},
      {"SIGHUP as the encode starts", "", SIGHUP, 0, Outcome::Cancelled, -1},
      {"SIGHUP mid-encode", "", SIGHUP, 300, Outcome::Cancelled, -1},
      {"SIGQUIT mid-encode", "", SIGQUIT, 300, Outcome::Cancelled, -1},
      {"SIGUSR1 mid-encode", "", SIGUSR1, 300, Outcome::EndedBySignal, -1},
      {"SIGALRM mid-encode", "", SIGALRM, 300, Outcome::EndedBySignal, -1},
      {"SIGHUP ignored, as under nohup", R"(trap '' HUP; exec "$0" "$@")", SIGHUP, 300, Outcome::NewEpisode,
       -1},
  };
  const Media& m = SharedMedia();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EarlierEpisode ep;
    RunOptions opts = In(ep.dir.Path(), "y\n");
    opts.signalAfter = "• Input:";
    opts.signalToSend = c.signal;
    opts.signalDelayMs = c.delayMs;
    const std::vector<std::string> args = {m.longFlac, ep.md};
    Result run =
        *c.shell != '\0' ? RunProgram(underBash(c.shell, args), opts, "/bin/bash") : RunProgram(args, opts);

    if (c.outLines >= 0) {
      EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), c.outLines) << run.out;
    }
    switch (c.outcome) {
      case Outcome::NewEpisode:
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        expectNewEpisode(ep, 120);
        EXPECT_NE(ReadText(ep.md).find("podcast_duration: \"00:02:00\""), std::string::npos)
            << "the statistics were taken\n"
            << ReadText(ep.md);
        break;
      case Outcome::Cancelled:
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_EQ(run.err, "Error: encoding cancelled\n");
        EXPECT_EQ(run.out.find("Complete:"), std::string::npos) << run.out;
        expectEarlierEpisode(ep);
        break;
      case Outcome::EndedBySignal:
        EXPECT_EQ(run.signal, c.signal) << "status " << run.status << ": " << run.err;
        expectEarlierEpisode(ep);
        break;
    }
  }
}

// Polls until the process has ended (gone, or a zombie nobody reaps).
bool waitForExit(pid_t pid) {
  for (int i = 0; i < 600; ++i) {
    const std::string stat = ReadText(fmt::format("/proc/{}/stat", pid));
    const std::size_t close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.substr(close + 1, 3) == " Z ")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// On a terminal, with the progress display up: the same signals, and the
// terminal itself going away under the program. The display's terminal is
// restored on every way out the shell can still look at. A program that
// ignores the hangup (as under nohup) outlives its terminal: the display can no
// longer be written, and the encode still runs to its end and is put in place.
TEST(Signals, OnATerminalEveryEndLeavesOneWholeEpisode) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    const char* name;
    const char* setup;  // shell text before the program's command line
    int signal;         // 0: the terminal is closed
    const char* tail;   // how the screen ends after the program, for a signal
    bool newEpisode;
  };
  // The program run by a shell of its own that ignores SIGHUP, so that the
  // pane's shell still ends with its terminal.
  const char* kHangupIgnored = R"(sh -c 'trap "" HUP; exec "$0" "$@"' )";
  const Case cases[] = {
      {"SIGHUP", "", SIGHUP, "Error: encoding cancelled\nEXIT:1", false},
      {"SIGQUIT", "", SIGQUIT, "Error: encoding cancelled\nEXIT:1", false},
      {"SIGUSR1", "", SIGUSR1, "\nEXIT:138", false},
      {"the terminal closed", "", 0, nullptr, false},
      {"the terminal closed, SIGHUP ignored", kHangupIgnored, 0, nullptr, true},
  };
  const Media& m = SharedMedia();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EarlierEpisode ep;
    TmuxPane pane(ep.dir.Path(), {m.longFlac, ep.md}, c.setup);
    ASSERT_TRUE(pane.Started()) << pane.StartError();
    ASSERT_TRUE(pane.WaitFor("Encoding to MP3...")) << pane.Screen();
    const pid_t pid = pane.ProgramPid();
    ASSERT_GT(pid, 0);
    if (c.signal != 0) {
      ::kill(pid, c.signal);
      ASSERT_TRUE(pane.WaitFor("EXIT:")) << pane.Screen();
      const std::string screen = pane.Screen();
      EXPECT_NE(screen.find(c.tail), std::string::npos) << screen;
      EXPECT_EQ(screen.find("Complete:"), std::string::npos) << screen;
      ExpectTerminalRestored(pane);
    } else {
      pane.Close();
      ASSERT_TRUE(waitForExit(pid));
    }
    if (c.newEpisode) {
      expectNewEpisode(ep, 120);
    } else {
      expectEarlierEpisode(ep);
    }
  }
}

// A run killed outright leaves its temporary file; the next run that writes
// the same output removes it.
TEST(Signals, TheRunAfterAKilledOneRemovesItsLeftover) {
  const Media& m = SharedMedia();
  EarlierEpisode ep;
  RunOptions opts = In(ep.dir.Path());
  opts.signalAfter = "• Input:";
  opts.signalToSend = SIGKILL;
  opts.signalDelayMs = 300;
  Result killed = RunProgram({m.longFlac, ep.md}, opts);
  ASSERT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(ReadFile(ep.output), earlierEpisodeBytes());
  const auto left = partials(ep.dir.Path());
  ASSERT_EQ(left.size(), 1u) << "a killed run cannot clean up";
  EXPECT_TRUE(left[0].starts_with(".BWP42.mp3.partial-")) << left[0];

  Result next = RunProgram({m.wav, ep.md}, In(ep.dir.Path(), "n\n"));
  EXPECT_EQ(next.status, 0) << next.err;
  expectNewEpisode(ep, 3);
}

// A temporary file whose lock is held is another run's, still being written:
// it is kept, while an unlocked one beside it goes.
TEST(Signals, ALeftoverStillLockedIsKept) {
  const Media& m = SharedMedia();
  EarlierEpisode ep;
  const std::string held = ep.dir.Write(".BWP42.mp3.partial-Held01", "being written");
  ep.dir.Write(".BWP42.mp3.partial-Gone01", "left by a killed run");
  const int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  scope::ScopeExit closeHeld([fd] { ::close(fd); });
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

  Result run = RunProgram({m.wav, ep.md}, In(ep.dir.Path(), "n\n"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(partials(ep.dir.Path()), std::vector<std::string>{".BWP42.mp3.partial-Held01"});
  EXPECT_EQ(ReadText(held), "being written");
  EXPECT_TRUE(Probe(ep.output));
}

// A second run to the same output starts while the first is encoding: neither
// removes the other's file, both end with status 0 and a whole episode is in
// place.
TEST(Signals, TwoRunsToOneOutputBothEndCleanly) {
  const Media& m = SharedMedia();
  EarlierEpisode ep;
  auto first = std::async(std::launch::async, [&] {
    return RunProgram({m.longFlac, ep.md}, In(ep.dir.Path(), "n\n"));
  });
  // The first run's temporary file is there: it is encoding.
  for (int i = 0; i < 2000 && partials(ep.dir.Path()).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(partials(ep.dir.Path()).empty()) << "the first run never started its encode";
  Result second = RunProgram({m.longFlac, ep.md}, In(ep.dir.Path(), "n\n"));
  Result one = first.get();
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(second.status, 0) << second.err;
  expectNewEpisode(ep, 120);
}

}  // namespace
}  // namespace e2e
