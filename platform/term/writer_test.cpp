/*
 * Checks the conversion of styled text on plain strings, then its delivery through a Writer to
 * real outputs. Convert is compared with exact bytes for each profile, so a change in colour
 * matching or sequence parsing shows up here. The Writer tests use a pipe, a memory stream and
 * /dev/full, covering both kinds of target and a refused write on each.
 */
#include "platform/term/writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/scope/scope_exit.h"
#include "platform/term/style.h"

namespace term {
namespace {

// There is no field for TrueColor, whose expected output is the input itself.
struct ConvertCase {
  const char* what;
  const char* in;
  const char* ansi256;
  const char* ansi;
};

// The cube's channel levels are 0, 95, 135, 175, 215 and 255, and a colour's index is 16 + 36r +
// 6g + b over level positions. So 0;191;255 rounds to positions 0, 3 and 5, which gives 16 + 18 +
// 5 = 39.
TEST(ConvertTest, ColoursBecomeTheNearestOfTheProfile) {
  const ConvertCase cases[] = {
      // #00BFFF: cube (0, 175, 255); bright cyan.
      {"foreground", "\x1b[38;2;0;191;255mx", "\x1b[38;5;39mx", "\x1b[96mx"},
      // #808080 is on the grey ramp, not in the cube; dark grey of the 16.
      {"grey", "\x1b[38;2;128;128;128mx", "\x1b[38;5;244mx", "\x1b[90mx"},
      // #DA70D6: cube (215, 95, 215); nearest of the 16 by distance is light grey.
      {"orchid", "\x1b[38;2;218;112;214mx", "\x1b[38;5;170mx", "\x1b[37mx"},
      {"black", "\x1b[38;2;0;0;0mx", "\x1b[38;5;16mx", "\x1b[30mx"},
      {"background", "\x1b[48;2;255;0;0mx", "\x1b[48;5;196mx", "\x1b[101mx"},
      {"mixed with attributes", "\x1b[1;38;2;0;191;255;3mx\x1b[0m", "\x1b[1;38;5;39;3mx\x1b[0m",
       "\x1b[1;96;3mx\x1b[0m"},
      {"256-palette colour", "\x1b[38;5;196mx", "\x1b[38;5;196mx", "\x1b[91mx"},
      {"256-palette standard colour", "\x1b[48;5;3mx", "\x1b[48;5;3mx", "\x1b[43mx"},
      {"channel out of range clamped", "\x1b[38;2;300;0;0mx", "\x1b[38;5;196mx", "\x1b[91mx"},
      {"cut-off colour kept", "\x1b[38;2;1mx", "\x1b[38;2;1mx", "\x1b[38;2;1mx"},
      {"other sequences kept", "\x1b[2K\x1b[1Ax\x1b]8;;u\x07y", "\x1b[2K\x1b[1Ax\x1b]8;;u\x07y",
       "\x1b[2K\x1b[1Ax\x1b]8;;u\x07y"},
      {"sub-parameters kept", "\x1b[38:2::1:2:3mx", "\x1b[38:2::1:2:3mx", "\x1b[38:2::1:2:3mx"},
      {"no sequences", "plain ✓ text", "plain ✓ text", "plain ✓ text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Convert(c.in, Profile::TrueColor), c.in) << c.what;
    EXPECT_EQ(Convert(c.in, Profile::ANSI256), c.ansi256) << c.what;
    EXPECT_EQ(Convert(c.in, Profile::ANSI), c.ansi) << c.what;
  }
}

TEST(ConvertTest, AsciiRemovesEveryEscapeSequenceAndKeepsTheText) {
  const std::string styled = Style().Bold().Foreground(Colour{1, 2, 3}).Render("Error:") + " boom";
  EXPECT_EQ(Convert(styled, Profile::Ascii), "Error: boom");
  EXPECT_EQ(Convert("\x1b[2Ka\x1b]8;;https://x\x1b\\b\x1b]8;;\x07"
                    "c\x1b"
                    "7d\x1b[",
                    Profile::Ascii),
            "abcd");
  EXPECT_EQ(Convert("100% \u26A1 \x1b", Profile::Ascii), "100% \u26A1 ");
}

// A pipe whose read end collects what a test writes.
struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    if (::pipe(fds) != 0) std::abort();
  }
  ~Pipe() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
  void CloseWrite() {
    ::close(fds[1]);
    // Marks the end as closed, so the destructor does not close the descriptor number a second
    // time.
    fds[1] = -1;
  }
  // Reads until end of file, which comes only once the write end is closed: call CloseWrite first,
  // or the last read blocks.
  std::string ReadAll() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    return out;
  }
};

TEST(WriterTest, WritesToADescriptorWithTheProfileApplied) {
  const std::string text = "\x1b[1;38;2;0;191;255mhi\x1b[0m there\n";
  const struct {
    Profile profile;
    std::string want;
  } cases[] = {
      {Profile::TrueColor, text},
      {Profile::ANSI256, "\x1b[1;38;5;39mhi\x1b[0m there\n"},
      {Profile::ANSI, "\x1b[1;96mhi\x1b[0m there\n"},
      {Profile::Ascii, "hi there\n"},
  };
  for (const auto& c : cases) {
    Pipe p;
    const Writer w(p.fds[1], c.profile);
    EXPECT_FALSE(w.Write(text));
    // Must come before CloseWrite, which sets fds[1] to -1.
    EXPECT_EQ(w.Fd(), p.fds[1]);
    p.CloseWrite();
    EXPECT_EQ(p.ReadAll(), c.want);
  }
}

TEST(WriterTest, WritesToAStreamAndFlushesIt) {
  char* buf = nullptr;
  std::size_t size = 0;
  std::FILE* mem = ::open_memstream(&buf, &size);
  ASSERT_NE(mem, nullptr);
  // The stream is closed before its buffer is freed, as fclose may still write to and update buf.
  auto release = scope::ScopeExit([&] {
    std::fclose(mem);
    std::free(buf);
  });
  const Writer w(mem, Profile::Ascii);
  EXPECT_EQ(w.GetProfile(), Profile::Ascii);
  EXPECT_EQ(w.Stream(), mem);
  EXPECT_FALSE(w.Write("\x1b[1ma\x1b[0m"));
  EXPECT_FALSE(w.Write("b\n"));
  // Flushed by each write: the memory stream shows the bytes without fflush here.
  EXPECT_EQ(std::string(buf, size), "ab\n");
}

TEST(WriterTest, ReportsAFailedWrite) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  auto closeFull = scope::ScopeExit([&] { std::fclose(full); });
  // The device opens normally but fails writes with ENOSPC. A lone "x" would sit in the stdio
  // buffer, so here the error surfaces through the flush.
  const errors::Error viaStream = Writer(full, Profile::TrueColor).Write("x");
  EXPECT_EQ(viaStream.Message(), "write failed: no space left on device");

  const int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  auto closeFd = scope::ScopeExit([&] { ::close(fd); });
  const errors::Error viaFd = Writer(fd, Profile::Ascii).Write("x");
  EXPECT_EQ(viaFd.Message(), "write failed: no space left on device");
}

}  // namespace
}  // namespace term
