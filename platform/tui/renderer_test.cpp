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

TEST(RepaintBytes, GoesBackToTheFramesFirstRowAndErasesBelow) {
  EXPECT_EQ(RepaintBytes(0, "one\ntwo"), "one\ntwo");
  EXPECT_EQ(RepaintBytes(1, "x"), "\r\x1b[Jx");
  EXPECT_EQ(RepaintBytes(2, "x"), "\r\x1b[1A\x1b[Jx");
  EXPECT_EQ(RepaintBytes(11, "x"), "\r\x1b[10A\x1b[Jx");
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
  r.SetColumns(80);
  ASSERT_FALSE(r.Paint("a\nb\nc"));
  ASSERT_FALSE(r.Paint("a\nb\nc"));  // unchanged: nothing written
  ASSERT_FALSE(r.Paint("d"));
  ASSERT_FALSE(r.Paint("d", /*force=*/true));
  ASSERT_FALSE(r.Finish("d"));
  const std::vector<std::string> want = {
      "\x1b[?25l"
      "a\nb\nc",
      "\r\x1b[2A\x1b[J"
      "d",
      "\r\x1b[J"
      "d",
      "\n\x1b[?25h",
  };
  EXPECT_EQ(writes(), want);
}

TEST_F(RendererOnSocket, CountsWrappedRowsAndRecountsAfterAResize) {
  Renderer r(fds_[0]);
  r.SetColumns(20);
  const std::string wide(45, '=');
  ASSERT_FALSE(r.Paint(wide + "\nend"));  // 3 + 1 rows at 20 columns
  ASSERT_FALSE(r.Paint(wide + "\nEND"));
  r.SetColumns(10);  // the terminal reflows the frame into 5 + 1 rows
  ASSERT_FALSE(r.Paint(wide + "\nEND", true));
  r.SetColumns(100);
  ASSERT_FALSE(r.Finish("last"));
  const std::vector<std::string> want = {
      "\x1b[?25l" + wide + "\nend",
      "\r\x1b[3A\x1b[J" + wide + "\nEND",
      "\r\x1b[5A\x1b[J" + wide + "\nEND",
      "\r\x1b[1A\x1b[J"
      "last\n\x1b[?25h",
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
