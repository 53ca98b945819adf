/*
 * Checks the duration text at its carry points, and the reported size against files of known
 * length in a temporary directory, including a symbolic link and a path that does not exist.
 */
#include "internal/encoder/stats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "internal/encoder/stats_internal.h"
#include "platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(FileStats, DurationText) {
  struct Case {
    std::int64_t secs;
    const char* want;
  } cases[] = {{0, "00:00:00"},     {59, "00:00:59"},      {3599, "00:59:59"}, {3600, "01:00:00"},
               {86399, "23:59:59"}, {360000, "100:00:00"}, {3725, "01:02:05"}};
  for (auto c : cases) EXPECT_EQ(encoder::formatDurationHMS(c.secs), c.want) << c.secs;
}

TEST(FileStats, SizeFromTheFileSystem) {
  testsupport::TempDir temp("stats-test");
  const fs::path dir = temp.Path();
  temp.Write("empty.mp3", "");
  temp.Write("episode.mp3", std::string(12345, 'a'));
  // The link must report 12345, the size of its target, because stat follows links where lstat
  // would not.
  fs::create_symlink(dir / "episode.mp3", dir / "link.mp3");

  struct Case {
    const char* name;
    std::int64_t size;
  } cases[] = {{"empty.mp3", 0}, {"episode.mp3", 12345}, {"link.mp3", 12345}};
  for (auto c : cases) {
    auto stats = encoder::GetFileStats((dir / c.name).string(), 3725);
    ASSERT_TRUE(stats) << stats.error().Message();
    EXPECT_EQ(stats->FileSizeBytes, c.size) << c.name;
    EXPECT_EQ(stats->DurationString, "01:02:05");
  }

  const std::string missing = (dir / "missing.mp3").string();
  auto stats = encoder::GetFileStats(missing, 1);
  ASSERT_FALSE(stats);
  // The message nests: the outer wrap text, then the call with its path, then the system's reason.
  EXPECT_EQ(stats.error().Message(), "failed to stat file: stat " + missing + ": no such file or directory");
}

}  // namespace
