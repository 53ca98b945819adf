/*
 * Checks the cover path resolution on a real directory tree made afresh for each test. The tree
 * repeats some file names in several places, so a search that picks the wrong base directory finds
 * an existing file but returns the wrong path. Absolute page paths come first, then relative ones
 * that depend on the working directory, then the error texts for missing files.
 */
#include "internal/encoder/cover.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "internal/encoder/cover_internal.h"
#include "platform/testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory holding a small site:
//   site/static/images/42.png, site/static/x.png, site/covers/a.png
//   site/content/episodes/42.md, cover.png, x.png
//   site/content/local/static/images/42.png (a "static" nearer the page)
//   site/content/local/43.md
//   site/content/filestatic/static (a regular file), 44.md
//   bare/content/45.md, bare/content/cover.png (no "static" anywhere)
class CoverPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The code under test gets the working directory from getcwd, which returns a path free of
    // symbolic links. The expected paths must be resolved the same way, or they would differ where
    // the temporary directory lies behind a link.
    root_ = fs::canonical(temp_.Path());
    for (const char* f : {"site/static/images/42.png", "site/static/x.png", "site/covers/a.png",
                          "site/content/episodes/42.md", "site/content/episodes/cover.png",
                          "site/content/episodes/x.png", "site/content/local/static/images/42.png",
                          "site/content/local/43.md", "site/content/filestatic/static",
                          "site/content/filestatic/44.md", "bare/content/45.md", "bare/content/cover.png"}) {
      touch(f);
    }
    // The target is never created, so the link itself exists but following it fails.
    fs::create_symlink(root_ / "site/static/missing.png", root_ / "site/static/dangling.png");
    oldCwd_ = fs::current_path();
  }
  // The working directory belongs to the whole process. It is restored here, before temp_ is
  // destroyed, so later tests do not start inside this test's directory.
  void TearDown() override { fs::current_path(oldCwd_); }

  void touch(const std::string& rel) { temp_.Write(rel, "x"); }
  std::string at(const std::string& rel) const { return (root_ / rel).string(); }

  testsupport::TempDir temp_{"cover-test"};
  fs::path root_;
  fs::path oldCwd_;
};

TEST_F(CoverPathTest, ResolvesBesideThePageOrUnderStatic) {
  struct Case {
    // In the ".//x.png" row, cutting "./" leaves "/x.png", which must stay beside the page
    // although static/x.png exists too. "../covers/a.png" is joined to site/static and cleaned to
    // site/covers/a.png, so a text may lead out of "static".
    std::string markdown, image, want;
  } cases[] = {
      {at("site/content/episodes/42.md"), "./cover.png", at("site/content/episodes/cover.png")},
      {at("site/content/episodes/42.md"), ".//x.png", at("site/content/episodes/x.png")},
      {at("site/content/episodes/42.md"), "/images/42.png", at("site/static/images/42.png")},
      {at("site/content/episodes/42.md"), "images/42.png", at("site/static/images/42.png")},
      {at("site/content/episodes/42.md"), "//x.png", at("site/static/x.png")},
      {at("site/content/episodes/42.md"), "../covers/a.png", at("site/covers/a.png")},
      {at("site/content/episodes/42.md"), "images", at("site/static/images")},  // a directory passes
      {at("site/content/local/43.md"), "images/42.png", at("site/content/local/static/images/42.png")},
      {at("site/content/filestatic/44.md"), "x.png",
       at("site/static/x.png")},  // a file named static is no root
      {at("bare/content/45.md"), "./cover.png", at("bare/content/cover.png")},  // no root needed
  };
  for (const auto& c : cases) {
    auto got = encoder::ResolveCoverArtPath(c.markdown, c.image);
    ASSERT_TRUE(got) << c.image << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.markdown << " " << c.image;
  }
}

TEST_F(CoverPathTest, RelativePathsBecomeAbsoluteAndNeverClimbAboveTheWorkingDirectory) {
  fs::current_path(root_ / "site");
  auto got = encoder::ResolveCoverArtPath("content/episodes/42.md", "images/42.png");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, at("site/static/images/42.png"));
  // The climb goes from content/episodes to content to ".", where "static" is found.
  auto root = encoder::findProjectRoot("content/episodes");
  ASSERT_TRUE(root);
  EXPECT_EQ(*root, ".") << "the root keeps the relative form";

  // From inside the site, a bare page name only looks at the working directory.
  fs::current_path(root_ / "site/content/episodes");
  // The parent of "42.md" is ".", which is its own parent, so the search ends after one directory
  // although site/static lies two levels up.
  auto bare = encoder::ResolveCoverArtPath("42.md", "images/42.png");
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error().Message(), "could not find Hugo project root (no 'static' directory found)");
  auto beside = encoder::ResolveCoverArtPath("42.md", "./cover.png");
  ASSERT_TRUE(beside) << beside.error().Message();
  EXPECT_EQ(*beside, at("site/content/episodes/cover.png"));
}

TEST_F(CoverPathTest, MissingFilesAreReportedWithTheirAbsolutePath) {
  struct Case {
    // The path is cleaned as text before the file is looked up, so "nope/.." vanishes from the
    // message even though no directory nope exists.
    std::string markdown, image, missing;
  } cases[] = {
      {at("site/content/episodes/42.md"), "images/43.png", at("site/static/images/43.png")},
      {at("site/content/episodes/42.md"), "./nope/../gone.png", at("site/content/episodes/gone.png")},
      {at("site/content/episodes/42.md"), "dangling.png", at("site/static/dangling.png")},
  };
  for (const auto& c : cases) {
    auto got = encoder::ResolveCoverArtPath(c.markdown, c.image);
    ASSERT_FALSE(got) << c.image;
    EXPECT_EQ(got.error().Message(), "cover art not found: " + c.missing);
  }
}

}  // namespace
