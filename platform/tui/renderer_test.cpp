#include "platform/tui/renderer_internal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tui {
namespace {

TEST(RowsOf, CountsTheRowsATerminalWrapsLinesInto) {
  const std::string box50 = "╭" + [] {
    std::string s;
    for (int i = 0; i < 48; ++i) s += "─";
    return s;
  }() + "╮";
  struct Case {
    std::string text;
    int cols;
    int rows;
  } cases[] = {
      {"", 80, 1},
      {"abc", 80, 1},
      {"a\nb\nc", 80, 3},
      {"a\n\nc", 80, 3},
      {std::string(80, 'x'), 80, 1},  // exactly full: no extra row
      {std::string(81, 'x'), 80, 2},
      {std::string(45, 'x') + "\n" + std::string(10, 'y'), 20, 3 + 1},
      {box50 + "\n" + box50, 30, 4},                                         // display width, not bytes
      {"\x1b[1;38;2;0;191;255m" + std::string(20, 'x') + "\x1b[0m", 20, 1},  // escapes take no room
      {"⚡⚡⚡", 4, 2},                                                         // wide characters
      {std::string(100, 'x'), 0, 1},                                         // unknown width: a line a row
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowsOf(c.text, c.cols), c.rows) << testing::PrintToString(c.text) << " in " << c.cols;
  }
}

TEST(FitRows, KeepsTheLastLinesThatFitTheTerminalsHeight) {
  struct Case {
    std::string text;
    int cols, rows;
    std::string want;
  } cases[] = {
      {"a\nb\nc", 80, 0, "a\nb\nc"},  // unknown height: all
      {"a\nb\nc", 80, 3, "a\nb\nc"},
      {"a\nb\nc", 80, 2, "b\nc"},
      {"\na\nb\n", 80, 3, "a\nb\n"},  // margin lines count as rows
      {"a\n" + std::string(30, 'x') + "\nb", 10, 4, std::string(30, 'x') + "\nb"},
      {"a\n" + std::string(30, 'x') + "\nb", 10, 3, "b"},
      {std::string(30, 'x'), 10, 2, std::string(30, 'x')},  // the last line always stays
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitRows(c.text, c.cols, c.rows), c.want) << testing::PrintToString(c.text) << " " << c.rows;
  }
}

// Escapes shown by name, so a difference reads at a glance.
std::string named(std::string s) {
  const std::pair<std::string, std::string> names[] = {
      {"\0337", "<save>"}, {"\0338", "<restore>"},  {"\x1b[K", "<K>"},
      {"\x1b[J", "<J>"},   {"\x1b[?25l", "<hide>"}, {"\x1b[?25h", "<show>"},
  };
  for (const auto& [from, to] : names) {
    for (std::size_t at; (at = s.find(from)) != std::string::npos;) s.replace(at, from.size(), to);
  }
  return s;
}

TEST(PaintBytes, DrawsFromTheFirstRowAndComesBackToIt) {
  struct Case {
    std::string view;
    int cols;
    std::string want;  // as named() shows it
  } cases[] = {
      {"x", 80, "\r<save><J>x<restore>"},
      // Room for the rows first, then each line over the old one; everything
      // below the last line goes, whatever the old frame's rows are now.
      {"one\ntwo", 80, "\r\n\x1b[1A<save>one<K>\n<J>two<restore>"},
      {"\nx\n", 80, "\r\n\n\x1b[2A<save><K>\nx<K>\n<J><restore>"},
      // Wrapped lines take their rows in the room made.
      {std::string(45, '=') + "\nend", 20,
       "\r\n\n\n\x1b[3A<save>" + std::string(45, '=') + "<K>\n<J>end<restore>"},
      // A line that fills its rows exactly is not followed by an erase, which
      // would take its last character.
      {std::string(20, '=') + "\n" + std::string(25, '='), 10,
       "\r\n\n\n\n\x1b[4A<save>" + std::string(20, '=') + "\n<J>" + std::string(25, '=') + "<restore>"},
      {"a\nb", 0, "\r\n\x1b[1A<save>a<K>\n<J>b<restore>"},  // unknown width: a row a line
  };
  for (const Case& c : cases) {
    EXPECT_EQ(named(PaintBytes(c.view, c.cols)), c.want) << testing::PrintToString(c.view);
  }
}

TEST(FinishBytes, DrawsTheLastFrameAndEndsBelowIt) {
  EXPECT_EQ(named(FinishBytes("a\n\nb", 80)), "\ra<K>\n<K>\n<J>b\n");
  EXPECT_EQ(named(FinishBytes(std::string(10, '='), 10)), "\r<J>" + std::string(10, '=') + "\n");
}

// Each write of the renderer arrives as one packet.
class RendererOnSocket : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds_), 0);
    ASSERT_EQ(::fcntl(fds_[1], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  std::vector<std::string> writes() {
    std::vector<std::string> out;
    char buf[65536];
    for (;;) {
      const ssize_t n = ::recv(fds_[1], buf, sizeof buf, 0);
      if (n <= 0) return out;
      out.emplace_back(buf, static_cast<std::size_t>(n));
    }
  }
  int fds_[2] = {-1, -1};
};

TEST_F(RendererOnSocket, PaintsOnlyChangedFramesInPlaceOneWriteEach) {
  Renderer r(fds_[0]);
  r.SetSize(80, 0);
  ASSERT_FALSE(r.Paint("a\nb\nc"));
  ASSERT_FALSE(r.Paint("a\nb\nc"));  // unchanged: nothing written
  ASSERT_FALSE(r.Paint("d"));
  ASSERT_FALSE(r.Paint("d", /*force=*/true));
  ASSERT_FALSE(r.Finish("d"));
  const std::vector<std::string> want = {
      "<hide>" + named(PaintBytes("a\nb\nc", 80)),
      named(PaintBytes("d", 80)),
      named(PaintBytes("d", 80)),
      named(FinishBytes("d", 80)) + "<show>",
  };
  std::vector<std::string> got;
  for (const std::string& w : writes()) got.push_back(named(w));
  EXPECT_EQ(got, want);
}

// After a resize nothing is counted from the old width: the next frame is
// drawn at the new one from the frame's first row, where the cursor waits.
TEST_F(RendererOnSocket, DrawsAtTheNewWidthAfterAResize) {
  Renderer r(fds_[0]);
  r.SetSize(20, 0);
  const std::string wide(45, '=');
  ASSERT_FALSE(r.Paint(wide + "\nend"));  // 3 + 1 rows at 20 columns
  r.SetSize(10, 0);                       // 5 + 1 rows at 10
  ASSERT_FALSE(r.Paint(wide + "\nend", true));
  r.SetSize(100, 0);
  ASSERT_FALSE(r.Finish(wide + "\nend", false));
  const std::vector<std::string> want = {
      "\x1b[?25l" + PaintBytes(wide + "\nend", 20),
      PaintBytes(wide + "\nend", 10),
      FinishBytes(wide + "\nend", 100) + "\x1b[?25h",
  };
  EXPECT_EQ(writes(), want);
  EXPECT_NE(want[1].find("\x1b[5A"), std::string::npos);
}

TEST_F(RendererOnSocket, AFrameTallerThanTheTerminalIsCutFromTheTop) {
  Renderer r(fds_[0]);
  r.SetSize(80, 3);
  ASSERT_FALSE(r.Paint("1\n2\n3\n4\n5"));
  ASSERT_FALSE(r.Paint("1\n2\n3\n4\nV"));
  ASSERT_FALSE(r.Paint("0\n2\n3\n4\nV"));  // the change is off screen: nothing to draw
  ASSERT_FALSE(r.Finish("0\n2\n3\n4\nV"));
  const std::vector<std::string> want = {
      "\x1b[?25l" + PaintBytes("3\n4\n5", 80),
      PaintBytes("3\n4\nV", 80),
      FinishBytes("3\n4\nV", 80) + "\x1b[?25h",
  };
  EXPECT_EQ(writes(), want);
}

TEST_F(RendererOnSocket, FinishWithoutAFrameWritesNothing) {
  Renderer r(fds_[0]);
  ASSERT_FALSE(r.Finish("never drawn", false));
  EXPECT_TRUE(writes().empty());
}

}  // namespace
}  // namespace tui
