// Outside text on the terminal: a title from the front matter or the command
// line, a master's file name, a path quoted by an error and an argument quoted
// by the command-line parser are shown with their control characters written
// as \xNN, through pipes and on a terminal, while the episode's tags keep the
// title as given. And the y/N answer: an endless or over-long line on standard
// input is no "y", and no more of it is read than one bounded line.
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/encoder/testing/media.h"
#include "tests/fixtures.h"
#include "tests/process.h"

namespace e2e {
namespace {

// A title that would retitle the window (OSC 0), write the clipboard (OSC 52),
// turn the background green (CSI), go back to the start of the line (CR) and
// send BS, VT, FF, DEL and the C1 control CSI (U+009B).
constexpr std::string_view kRawTitle = "Pilot\x1b]0;X\x07\x1b]52;c;aGk=\x07\x1b[42m\rZ\b\v\f\x7f\xc2\x9b";
// The same title in a YAML double-quoted scalar's escapes.
constexpr std::string_view kYamlTitle = R"(Pilot\e]0;X\a\e]52;c;aGk=\a\e[42m\rZ\b\v\f\x7f\x9b)";
// The title as the program shows it.
constexpr std::string_view kShownTitle =
    R"(Pilot\x1B]0;X\x07\x1B]52;c;aGk=\x07\x1B[42m\x0DZ\x08\x0B\x0C\x7F\x9B)";

// The first control character in text that is not a line break (C0, DEL, C1),
// as its offset; npos when there is none.
std::size_t firstControl(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return i;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return i;
  }
  return std::string_view::npos;
}

// args with "{md}" standing for the episode file md.
std::vector<std::string> withEpisodeFile(std::vector<std::string> args, const std::string& md) {
  for (std::string& a : args) {
    if (a == "{md}") a = md;
  }
  return args;
}

std::string titleTag(const std::string& episode) {
  auto probe = encoder::testing::Probe(episode);
  if (!probe) return "";
  return probe->value("format", nlohmann::json::object())
      .value("tags", nlohmann::json::object())
      .value("title", "");
}

TEST(Escapes, PlainOutputShowsOutsideTextAsText) {
  const Media& m = SharedMedia();
  // A master whose file name carries a window title and a CR.
  testsupport::TempDir masters("escapes-e2e");
  const std::string master = masters.File("m\x1b]0;X\x07\r.wav");
  std::filesystem::copy_file(m.wav, master);

  struct Case {
    const char* name;
    std::vector<std::string> args;  // "{md}": the site's episode file with the hostile title
    int status;
    std::string out;      // a line standard output holds
    std::string err;      // a line standard error holds
    std::string episode;  // the file whose title tag keeps the raw title; empty: none
  };
  const Case cases[] = {
      {"front-matter title",
       {m.wav, "{md}"},
       0,
       "• Episode: 42 - " + std::string(kShownTitle) + "\n",
       "",
       "BWP42.mp3"},
      {"--title",
       {m.wav, "--title", std::string(kRawTitle), "--num", "3", "--cover", m.cover},
       0,
       "• Episode: 3 - " + std::string(kShownTitle) + "\n",
       "",
       "episode-3.mp3"},
      {"master's name",
       {master, "--title", "T", "--num", "3", "--cover", m.cover},
       0,
       "✓ Ready to encode: " + masters.File(R"(m\x1B]0;X\x07\x0D.wav)") + " -> MP3\n",
       "",
       ""},
      {"an error quoting a path",
       {"no\x1b]0;X\x07such.wav", "--title", "T", "--num", "3", "--cover", m.cover},
       1,
       "",
       "Error: audio file not accessible: stat no\\x1B]0;X\\x07such.wav: no such file or directory\n",
       ""},
      {"the parser's error line",
       {m.wav, "{md}", "extra\x1b]0;X\x07\x1b[42m"},
       80,
       "",
       "zarvo-encoder: error: unexpected argument extra\\x1B]0;X\\x07\\x1B[42m\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("escapes-e2e");
    const std::string md = MakeSite(dir, "ep.md", EpisodeMarkdown("42", kYamlTitle));
    const std::vector<std::string> args = withEpisodeFile(c.args, md);
    Result run = RunProgram(args, In(dir.Path(), "n\n"));
    ASSERT_EQ(run.status, c.status) << run.out << run.err;
    EXPECT_EQ(firstControl(run.out), std::string::npos) << run.out;
    EXPECT_EQ(firstControl(run.err), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (!c.episode.empty()) {
      EXPECT_NE(titleTag(dir.File(c.episode)).find(kRawTitle), std::string::npos)
          << "the tag is data: it keeps the title as given";
    }
  }
}

TEST(Escapes, TerminalKeepsItsTitleAndClipboard) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  const Media& m = SharedMedia();
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "{md}" as above
    std::string episodeLine;
  };
  const Case cases[] = {
      {"front-matter title", {m.wav, "{md}"}, "• Episode: 42 - " + std::string(kShownTitle)},
      {"--title",
       {m.wav, "--title", std::string(kRawTitle), "--num", "3", "--cover", m.cover},
       "• Episode: 3 - " + std::string(kShownTitle)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("escapes-e2e");
    const std::string md = MakeSite(dir, "ep.md", EpisodeMarkdown("42", kYamlTitle));
    const std::vector<std::string> args = withEpisodeFile(c.args, md);
    // The shell names the pane before the program runs (OSC 2).
    TmuxPane pane(dir.Path(), args, "printf '\\033]2;before\\033\\\\'; ");
    ASSERT_TRUE(pane.Started()) << pane.StartError();

    if (c.args[1] == "{md}") {
      ASSERT_TRUE(pane.WaitFor("[y/N]:")) << pane.Screen();
      pane.Keys({"n", "Enter"});
    }
    ASSERT_TRUE(pane.WaitFor("EXIT:")) << pane.Screen();
    const std::string screen = pane.Screen();
    EXPECT_NE(screen.find("EXIT:0"), std::string::npos) << screen;
    EXPECT_NE(screen.find(c.episodeLine + "\n"), std::string::npos) << screen;
    EXPECT_EQ(pane.Title(), "before");
    EXPECT_EQ(pane.Buffers(), "") << "OSC 52 reached the terminal";
  }
}

TEST(Answer, EndlessOrOverlongInputIsNoYes) {
  const std::string original = EpisodeMarkdown("42", "Pilot");
  // "y" and a line far longer than an answer: no "y", whatever its first word.
  const std::string longLine = "y" + std::string(5000, ' ') + "\nREST\n";
  struct Case {
    const char* name;
    std::string shell;  // runs the program as "$0" "$@"
    std::optional<std::string> input;
    std::string outEnd;
  };
  const Case cases[] = {
      {"/dev/zero", R"(exec "$0" "$@" < /dev/zero)", std::nullopt, "• Frontmatter not updated\n"},
      // What the program leaves unread is still there for the command after it.
      {"a long line", R"("$0" "$@"; cat)", longLine, "• Frontmatter not updated\n" + longLine.substr(4096)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("escapes-e2e");
    const std::string md = MakeSite(dir, "ep.md", original);
    Result run =
        RunProgram({"-c", c.shell, Binary(), SharedMedia().wav, md}, In(dir.Path(), c.input), "/bin/sh");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.ends_with(c.outEnd))
        << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 2000));
    EXPECT_EQ(ReadText(md), original);
  }
}

}  // namespace
}  // namespace e2e
