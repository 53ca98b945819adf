/*
 * Checks the text-only helpers with tables of input and expected output, and SameFile with real
 * hard and symbolic links in a temporary directory.
 */
#include "platform/files/paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/testing/temp_dir.h"

namespace {

TEST(CleanPath, GivesTheShortestEquivalentPath) {
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"", "."},
      {".", "."},
      {"a/b/../c", "a/c"},
      {"a//b/./c/", "a/b/c"},
      {"/../x", "/x"},          // ".." at the root stays at the root
      {"../a/../..", "../.."},  // a relative path keeps what climbs above it
      {"a/..", "."},
      {"///", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(files::CleanPath(c.in), c.want) << c.in;
}

TEST(JoinPath, SkipsEmptyElementsAndCleans) {
  EXPECT_EQ(files::JoinPath({"/site/", "", "static", "/img/../cover.png"}), "/site/static/cover.png");
  // Stays empty, unlike CleanPath, which gives "." for the empty path.
  EXPECT_EQ(files::JoinPath({"", ""}), "");
  EXPECT_EQ(files::JoinPath({".", "a"}), "a");
}

TEST(ParentDir, IsEverythingBeforeTheLastElement) {
  // In the last case the trailing slash is the final one, so nothing is cut off and "a//b/" merely
  // gets cleaned to "a/b".
  struct Case {
    std::string_view in, want;
  } cases[] = {
      {"episode.md", "."}, {"content/ep/episode.md", "content/ep"}, {"/episode.md", "/"}, {"a//b/", "a/b"}};
  for (const auto& c : cases) EXPECT_EQ(files::ParentDir(c.in), c.want) << c.in;
}

TEST(SameFile, ComparesTheFilesNotTheNames) {
  testsupport::TempDir temp{"paths-test"};
  const std::string a = temp.Write("a", "x");
  const std::string b = temp.Write("b", "x");
  const std::string hard = temp.File("hard");
  const std::string soft = temp.File("soft");
  // Both link calls fail if the new name already exists, so a failure stops the test before the
  // comparisons.
  ASSERT_EQ(::link(a.c_str(), hard.c_str()), 0);
  // A relative link target is resolved from the link's own directory, not the working directory,
  // so "a" means the file beside it.
  ASSERT_EQ(::symlink("a", soft.c_str()), 0);

  EXPECT_TRUE(files::SameFile(a, hard));
  EXPECT_TRUE(files::SameFile(soft, a));
  EXPECT_TRUE(files::SameFile(temp.Path() + "/./a", a));
  EXPECT_FALSE(files::SameFile(a, b)) << "same content, other file";
  EXPECT_FALSE(files::SameFile(a, temp.File("missing")));
  // Even equal names give false when there is no file to examine.
  EXPECT_FALSE(files::SameFile(temp.File("missing"), temp.File("missing")));
}

}  // namespace
