#include "platform/files/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class ReadFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("files_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string write(const std::string& name, const std::string& content) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir;
};

TEST_F(ReadFile, GivesTheWholeFileAsTextOrBytes) {
  std::string content(200 * 1024, 'x');  // more than one read chunk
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
