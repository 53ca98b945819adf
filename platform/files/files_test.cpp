/*
 * Runs the whole-file readers against real files in a temporary directory, checking content,
 * limits and exact error messages.
 */
#include "platform/files/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/testing/temp_dir.h"

namespace {

class ReadFile : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& content) { return temp.Write(name, content); }

  testsupport::TempDir temp{"files-test"};
  // Must stay declared after temp, since members are initialised in declaration order and this one
  // reads temp.
  const std::filesystem::path dir{temp.Path()};
};

TEST_F(ReadFile, GivesTheWholeFileAsTextOrBytes) {
  // At 64 KiB a chunk, this takes at least four reads: three full ones and 8 KiB more.
  std::string content(200 * 1024, 'x');  // more than one read chunk
  // A zero byte and, at the end, a byte that is not valid UTF-8 show that content passes through
  // unaltered.
  content[0] = '\0';
  content.back() = '\xff';
  std::string path = write("data", content);
  auto text = files::ReadText(path);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, content);
  auto bytes = files::ReadBytes(path, static_cast<std::int64_t>(content.size()));
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), content);
}

TEST_F(ReadFile, FailuresNameTheStepThePathAndTheReason) {
  std::string small = write("small", "12345");
  std::string missing = (dir / "missing").string();
  // A directory opens read-only without error and fails at the first read, so its message names
  // "read" and not "open".
  struct Case {
    std::string path;
    std::int64_t limit;
    std::string message;
  } cases[] = {
      {missing, files::kNoLimit, "open " + missing + ": no such file or directory"},
      {dir.string(), files::kNoLimit, "read " + dir.string() + ": is a directory"},
      {small, 4, "read " + small + ": file too large"},
  };
  for (const auto& c : cases) {
    auto got = files::ReadBytes(c.path, c.limit);
    ASSERT_FALSE(got) << c.path;
    EXPECT_EQ(got.error().Message(), c.message);
  }
  EXPECT_TRUE(files::ReadBytes(small, 5)) << "a file of exactly the limit is read";
}

}  // namespace
