// The program on a terminal: runs inside a tmux pane, whose screen the tests
// read back. The plan comes first, then the live progress box, then the
// "Complete:" line under the display's last frame; ctrl+c and the signals end
// the run as a cancel that leaves an earlier episode untouched, and the
// terminal is usable afterwards.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "internal/encoder/testing/media.h"
#include "tests/fixtures.h"
#include "tests/process.h"
#include "tests/terminal_checks.h"

namespace e2e {
namespace {

using encoder::testing::RunCommand;

class Interactive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(Interactive, PlanThenLiveBoxThenCompleteLine) {
  testsupport::TempDir dir("interactive-e2e");
  std::string md = MakeSite(dir, "ep42.md", EpisodeMarkdown("42", "Pilot"));
  TmuxPane pane(dir.Path(), {SharedMedia().longFlac, md});
  ASSERT_TRUE(pane.Started()) << pane.StartError();

  ASSERT_TRUE(pane.WaitFor("Encoding to MP3...")) << pane.Screen();
  std::string live = pane.Screen();
  for (const char* piece :
       {"╭", "╰", "Input:", "Output:", "MP3 44.1㎑ mono CBR 112kbps", "flac 48.0㎑ stereo"}) {
    EXPECT_NE(live.find(piece), std::string::npos) << piece << " in\n" << live;
  }

  // The Markdown front matter lacks the statistics, so the prompt follows;
  // the answer is typed on the terminal, read as a line.
  ASSERT_TRUE(pane.WaitFor("[y/N]:")) << pane.Screen();
  pane.Keys({"y", "Enter"});
  ExpectTerminalRestored(pane);
  std::string screen = pane.Screen();
  EXPECT_NE(screen.find("EXIT:0"), std::string::npos) << screen;

  auto plan = screen.find("✓ Ready to encode:");
  auto boxTop = screen.find("╭");
  auto encoded = screen.find("Encoded in");
  auto complete = screen.find("✓ Complete: BWP42.mp3");
  auto updated = screen.find("✓ Frontmatter updated successfully");
  ASSERT_NE(plan, std::string::npos) << screen;
  ASSERT_NE(boxTop, std::string::npos) << screen;
  ASSERT_NE(encoded, std::string::npos) << screen;
  ASSERT_NE(complete, std::string::npos) << screen;
  EXPECT_LT(plan, boxTop);
  EXPECT_LT(boxTop, encoded);
  EXPECT_LT(encoded, complete);
  EXPECT_NE(updated, std::string::npos) << screen;
  EXPECT_EQ(screen.find("Audio encoded, extracting statistics..."), std::string::npos);
  EXPECT_NE(ReadText(md).find("podcast_duration: \"00:02:00\""), std::string::npos);
  EXPECT_TRUE(encoder::testing::Probe(dir.File("BWP42.mp3")));
}

// ctrl+c and both signals while the encode runs, with and without an earlier
// episode at the output path.
TEST_F(Interactive, CancelLeavesWhatWasThere) {
  struct Case {
    const char* name;
    int signal;  // 0: ctrl+c typed on the terminal
    bool earlier;
  };
  const Case cases[] = {
      {"ctrl+c, no earlier episode", 0, false},
      {"ctrl+c over an earlier episode", 0, true},
      {"SIGTERM over an earlier episode", SIGTERM, true},
      {"SIGINT over an earlier episode", SIGINT, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("interactive-e2e");
    if (c.earlier) dir.Write("episode-3.mp3", "an earlier episode");
    TmuxPane pane(dir.Path(),
                  {SharedMedia().longFlac, "--title", "T", "--num", "3", "--cover", SharedMedia().cover});
    ASSERT_TRUE(pane.Started()) << pane.StartError();
    ASSERT_TRUE(pane.WaitFor("Encoding to MP3...")) << pane.Screen();
    if (c.signal == 0) {
      pane.Keys({"C-c"});
    } else {
      pid_t pid = pane.ProgramPid();
      ASSERT_GT(pid, 0);
      ::kill(pid, c.signal);
    }
    ExpectTerminalRestored(pane);
    std::string screen = pane.Screen();
    EXPECT_NE(screen.find("Error: encoding cancelled\nEXIT:1"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Complete:"), std::string::npos) << screen;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    if (c.earlier) {
      EXPECT_EQ(names, (std::vector<std::string>{"episode-3.mp3", "stty.txt"}));
      EXPECT_EQ(ReadText(dir.File("episode-3.mp3")), "an earlier episode");
    } else {
      EXPECT_EQ(names, (std::vector<std::string>{"stty.txt"}));
    }
  }
}

// An encode that fails part way (the file system refuses more bytes): the
// display's last frame is the error box, the error line follows it once.
TEST_F(Interactive, FailedEncodeShowsTheErrorBox) {
  testsupport::TempDir dir("interactive-e2e");
  dir.Write("episode-3.mp3", "an earlier episode");
  // 512 blocks of 512 bytes; SIGXFSZ ignored, so a write past it fails with EFBIG.
  TmuxPane pane(dir.Path(),
                {SharedMedia().longFlac, "--title", "T", "--num", "3", "--cover", SharedMedia().cover},
                "trap '' XFSZ; ulimit -f 512; ");
  ASSERT_TRUE(pane.Started()) << pane.StartError();
  ExpectTerminalRestored(pane);
  std::string screen = pane.Screen();
  auto box = screen.find("│  Error: write frame failed");
  auto line = screen.find("\nError: encoding failed: write frame failed");
  ASSERT_NE(box, std::string::npos) << screen;
  ASSERT_NE(line, std::string::npos) << screen;
  EXPECT_LT(box, line);
  EXPECT_NE(screen.find("EXIT:1"), std::string::npos) << screen;
  EXPECT_EQ(ReadText(dir.File("episode-3.mp3")), "an earlier episode");
}

std::size_t countOf(const std::string& text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The terminal resized while the box is drawn: narrower than the box, wider
// again, and wider from narrow. After each resize the screen and its
// scrollback hold one box, and after the run one blank line follows it. The
// pane has earlier output above the plan, as a terminal in use has: tmux keeps
// the bottom of its screen in place when it reflows, so rows that grow on a
// shrink push the topmost ones into its scrollback, out of any program's
// reach; with the box that close to the top of the pane, its own top rows
// would go there.
TEST_F(Interactive, ResizesLeaveOneBox) {
  testsupport::TempDir dir("interactive-e2e");
  // Half an hour of audio, so that the encode outlasts the resizes.
  const std::string master = dir.File("long.flac");
  ASSERT_FALSE(encoder::testing::MakeTone(master, 48000, 2, 1800, {"-c:a", "flac"}));
  TmuxPane pane(dir.Path(), {master, "--title", "T", "--num", "3", "--cover", SharedMedia().cover},
                "seq 1 60; ");
  ASSERT_TRUE(pane.Started()) << pane.StartError();
  ASSERT_EQ(pane.Tmux({"set-option", "-g", "window-size", "manual"}).status, 0);
  ASSERT_TRUE(pane.WaitFor("Encoding to MP3...")) << pane.Screen();

  for (int width : {40, 100, 60, 40, 70}) {
    SCOPED_TRACE(width);
    ASSERT_EQ(pane.Tmux({"resize-window", "-x", std::to_string(width)}).status, 0);
    ASSERT_TRUE(pane.WaitForRepaints()) << pane.Screen();
    const std::string screen = pane.Screen();
    ASSERT_EQ(screen.find("EXIT:"), std::string::npos) << "the encode ended before the resizes did";
    EXPECT_EQ(countOf(screen, "╭"), 1u) << screen;
    EXPECT_EQ(countOf(screen, "╰"), 1u) << screen;
    EXPECT_EQ(countOf(screen, "Encoding to MP3..."), 1u) << screen;
  }
  pane.Keys({"C-c"});
  ExpectTerminalRestored(pane);
  const std::string screen = pane.Screen();
  EXPECT_NE(screen.find("╯\n\nError: encoding cancelled\nEXIT:1"), std::string::npos) << screen;
  EXPECT_EQ(countOf(screen, "╭"), 1u) << screen;
}

// TERM=dumb declares a terminal that cannot move its cursor: the plain mode,
// as for output that is not a terminal. Nothing is drawn, no escape sequence
// at all is written (the colour profile is plain text too).
TEST_F(Interactive, ADumbTerminalGetsThePlainMode) {
  testsupport::TempDir dir("interactive-e2e");
  // The pause lets the pane's output be piped to a file before the program runs.
  TmuxPane pane(dir.Path(),
                {SharedMedia().longFlac, "--title", "T", "--num", "3", "--cover", SharedMedia().cover},
                "sleep 1; TERM=dumb ");
  ASSERT_TRUE(pane.Started()) << pane.StartError();
  ASSERT_EQ(pane.Tmux({"pipe-pane", "-o", "cat > " + ShellQuote(dir.File("raw.txt"))}).status, 0);
  ASSERT_TRUE(pane.WaitFor("EXIT:")) << pane.Screen();
  const std::string screen = pane.Screen();
  EXPECT_NE(screen.find("EXIT:0"), std::string::npos) << screen;
  auto plan = screen.find("Ready to encode:");
  auto plainLine = screen.find("\nAudio encoded, extracting statistics...\n");
  auto complete = screen.find("Complete: episode-3.mp3");
  ASSERT_NE(plan, std::string::npos) << screen;
  ASSERT_NE(plainLine, std::string::npos) << screen;
  ASSERT_NE(complete, std::string::npos) << screen;
  EXPECT_LT(plan, plainLine);
  EXPECT_LT(plainLine, complete);
  EXPECT_EQ(screen.find("╭"), std::string::npos) << screen;
  const std::string raw = ReadText(dir.File("raw.txt"));
  EXPECT_NE(raw.find("Audio encoded, extracting statistics..."), std::string::npos) << raw;
  EXPECT_EQ(raw.find('\x1b'), std::string::npos) << testing::PrintToString(raw);
}

// A master damaged in the middle: FFmpeg's decoder logs errors while the box
// is drawn. On a terminal they are held back and come after the display's last
// frame (the error box, drawn once), before the error line; in the plain mode
// they go to standard error as they come, before the error line too.
TEST_F(Interactive, FFmpegMessagesOfADamagedMasterComeAfterTheBox) {
  testsupport::TempDir dir("interactive-e2e");
  const std::string master = dir.File("damaged.flac");
  ASSERT_FALSE(encoder::testing::MakeTone(master, 48000, 2, 120, {"-c:a", "flac"}));
  {
    std::fstream f(master, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(0, std::ios::end);
    const std::streamoff size = f.tellg();
    const std::string junk(64, '\xff');
    for (std::streamoff at = size / 3; at < size / 3 + 200000 && at + 64 < size; at += 20000) {
      f.seekp(at);
      f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
  }
  // The damage is what FFmpeg logs as errors (level 16, the level the program sets).
  const auto check = RunCommand({"ffmpeg", "-v", "error", "-i", master, "-f", "null", "-"});
  ASSERT_NE(check.err.find("[flac @ 0x"), std::string::npos) << check.err;
  const std::vector<std::string> args = {master,    "--title",          "T", "--num", "3",
                                         "--cover", SharedMedia().cover};

  TmuxPane pane(dir.Path(), args);
  ASSERT_TRUE(pane.Started()) << pane.StartError();
  ASSERT_TRUE(pane.WaitFor("EXIT:")) << pane.Screen();
  const std::string screen = pane.Screen();
  EXPECT_NE(screen.find("EXIT:1"), std::string::npos) << screen;
  EXPECT_EQ(countOf(screen, "╭"), 1u) << screen;
  EXPECT_EQ(countOf(screen, "╰"), 1u) << screen;
  const auto boxError = screen.find("│  Error: ");
  const auto boxEnd = screen.find("╯\n", screen.find("╰"));
  const auto ffmpeg = screen.find("[flac @ 0x");
  const auto errorLine = screen.find("\nError: encoding failed: ");
  ASSERT_NE(boxError, std::string::npos) << screen;
  ASSERT_NE(ffmpeg, std::string::npos) << screen;
  ASSERT_NE(errorLine, std::string::npos) << screen;
  EXPECT_LT(boxError, boxEnd);
  EXPECT_LT(boxEnd, ffmpeg) << screen;
  EXPECT_LT(ffmpeg, errorLine) << screen;

  const Result plain = RunProgram(args, In(dir.Path()));
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out.find("╭"), std::string::npos) << plain.out;
  const auto plainFFmpeg = plain.err.find("[flac @ 0x");
  const auto plainError = plain.err.find("Error: encoding failed: ");
  ASSERT_NE(plainFFmpeg, std::string::npos) << plain.err;
  ASSERT_NE(plainError, std::string::npos) << plain.err;
  EXPECT_LT(plainFFmpeg, plainError) << plain.err;
}

}  // namespace
}  // namespace e2e
