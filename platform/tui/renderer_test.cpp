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

TEST(RepaintBytes, WritesOverTheOldFrameFromItsFirstRow) {
  struct Case {
    int prevRows;
    std::string view;
    int cols;
    std::string want;
  } cases[] = {
      {0, "one\ntwo", 80, "one\x1b[K\ntwo\x1b[K"},
      {1, "x", 80, "\rx\x1b[K"},
      {2, "x\ny", 80, "\r\x1b[1Ax\x1b[K\ny\x1b[K"},
      {11, "x", 80, "\r\x1b[10Ax\x1b[K\x1b[J"},  // a shorter frame erases the rows below
      {3, "\nx", 80, "\r\x1b[2A\x1b[K\nx\x1b[K\x1b[J"},
      // A line that fills its rows exactly is not followed by an erase, which
      // would take its last character.
      {0, std::string(20, '=') + "\n" + std::string(25, '='), 10,
       std::string(20, '=') + "\n" + std::string(25, '=') + "\x1b[K"},
      {0, "a", 0, "a\x1b[K"},  // unknown width
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RepaintBytes(c.prevRows, c.view, c.cols), c.want) << testing::PrintToString(c.view);
  }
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
  const std::string k = "\x1b[K", hide = "\x1b[?25l";
  const std::vector<std::string> want = {
      hide + "a" + k + "\nb" + k + "\nc" + k,
      "\r\x1b[2Ad" + k + "\x1b[J",
      "\rd" + k,
      "\n\x1b[?25h",
  };
  EXPECT_EQ(writes(), want);
}

TEST_F(RendererOnSocket, CountsWrappedRowsAndRecountsAfterAResize) {
  Renderer r(fds_[0]);
  r.SetSize(20, 0);
  const std::string wide(45, '=');
  ASSERT_FALSE(r.Paint(wide + "\nend"));  // 3 + 1 rows at 20 columns
  ASSERT_FALSE(r.Paint(wide + "\nEND"));
  r.SetSize(10, 0);  // the terminal reflows the frame into 5 + 1 rows
  ASSERT_FALSE(r.Paint(wide + "\nEND", true));
  r.SetSize(100, 0);
  ASSERT_FALSE(r.Finish("last"));
  const std::string k = "\x1b[K";
  const std::vector<std::string> want = {
      "\x1b[?25l" + wide + k + "\nend" + k,
      "\r\x1b[3A" + wide + k + "\nEND" + k,
      "\r\x1b[5A" + wide + k + "\nEND" + k,
      "\r\x1b[1Alast" + k + "\x1b[J\n\x1b[?25h",
  };
  EXPECT_EQ(writes(), want);
}

TEST_F(RendererOnSocket, AFrameTallerThanTheTerminalIsCutFromTheTop) {
  Renderer r(fds_[0]);
  r.SetSize(80, 3);
  ASSERT_FALSE(r.Paint("1\n2\n3\n4\n5"));
  ASSERT_FALSE(r.Paint("1\n2\n3\n4\nV"));
  ASSERT_FALSE(r.Paint("0\n2\n3\n4\nV"));  // the change is off screen: nothing to draw
  ASSERT_FALSE(r.Finish("0\n2\n3\n4\nV"));
  const std::string k = "\x1b[K";
  const std::vector<std::string> want = {
      "\x1b[?25l3" + k + "\n4" + k + "\n5" + k,
      "\r\x1b[2A3" + k + "\n4" + k + "\nV" + k,
      "\n\x1b[?25h",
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
