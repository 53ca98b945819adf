// Output naming and mode selection: names from the mode, number, artist and
// format, the sanitising rules, and where --output-path puts the file.
#include <gtest/gtest.h>

#include <filesystem>

#include "cmd/zarvo-encoder/dispatch.h"
#include "cmd/zarvo-encoder/naming.h"
#include "platform/testing/temp_dir.h"

namespace app {
namespace {

// Calls generateFilename directly, so number and extension are pasted in as given: "007" keeps its
// zeros. An artist that sanitises to nothing still leaves the hyphen, as "-5.mp3" shows.
TEST(GenerateFilename, ModesAndArtists) {
  struct Case {
    bool standalone;
    const char* number;
    const char* artist;  // resolved
    const char* artistFlag;
    const char* extension;
    const char* want;
  };
  // In the last row "DJ Ünïcode" becomes "dj-ünïcode", and then loses both accented letters to
  // give "dj-ncode".
  const Case cases[] = {
      {false, "42", "Brenlow", "", ".mp3", "BWP42.mp3"},
      {false, "12", "Brenlow", "", ".m4a", "BWP12.m4a"},
      {false, "42", "Brenlow", "Brenlow", ".mp3", "BWP42.mp3"},
      {false, "42", "brenlow", "brenlow", ".mp3", "brenlow-42.mp3"},
      {false, "42", "Guest Host", "Guest Host", ".mp3", "guest-host-42.mp3"},
      {false, "5", "!!!", "!!!", ".mp3", "-5.mp3"},
      {true, "7", "", "", ".opus", "episode-7.opus"},
      {true, "007", "", "", ".mp3", "episode-007.mp3"},
      {true, "3", "Brenlow", "Brenlow", ".mp3", "brenlow-3.mp3"},
      {true, "3", "DJ Ünïcode", "DJ Ünïcode", ".opus", "dj-ncode-3.opus"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generateFilename(c.standalone, c.number, c.artist, c.artistFlag, c.extension), c.want)
        << c.artist << " / " << c.artistFlag;
  }
}

TEST(SanitiseForFilename, KeepsOnlyTheSafeSet) {
  // Slash, backslash and colon are dropped too, so an artist's name cannot add a directory to the
  // path. A name wholly outside the kept set comes out empty.
  const std::pair<const char*, const char*> cases[] = {
      {"Guest Host", "guest-host"},
      {"a\tb", "ab"},  // tabs are dropped, not replaced
      {"Mr. Big_Band", "mr.-big_band"},
      {"ÀÉÎ x", "-x"},           // lower-cased letters outside a-z are dropped
      {"İstanbul", "istanbul"},  // full mapping: "i" and a combining dot, which goes
      {"ΣΑΣ", ""},
      {"a/b\\c:d", "abcd"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(sanitiseForFilename(in), want) << in;
}

// The dot is part of the suffix, so "md" fails while a bare ".md" passes, and only the end of the
// path counts.
TEST(IsMarkdownPath, SuffixInAnyCase) {
  const std::pair<const char*, bool> cases[] = {
      {".md", true}, {"Show.MD", true},    {"ep.Md", true}, {"a/b/EP.MD", true},
      {"md", false}, {"notes.txt", false}, {"", false},     {"ep.md.txt", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(isMarkdownPath(path), want) << path;
}

TEST(ResolveOutputPath, PlacesTheFile) {
  testsupport::TempDir dir("naming-test");
  // The fixture offers an existing directory and an existing file; every other name under root is
  // missing.
  std::filesystem::create_directory(dir.File("out"));
  dir.Write("existing.opus", "old");
  const std::string root = dir.Path();

  // Each row fills either want or error, and an empty error marks a row that must resolve.
  struct Case {
    std::string outputPath;
    std::string want;   // the path, when it resolves
    std::string error;  // else the error
  };
  // The relative rows "new.mp3" and "ep" are looked up in the working directory, so they rely on
  // no directory of that name being there: with one called "ep" the result would be
  // "ep/BWP42.mp3". In the last row the parent exists but is a file, which counts as a missing
  // directory.
  const Case cases[] = {
      {"", "BWP42.mp3", ""},
      {root + "/out", root + "/out/BWP42.mp3", ""},
      {root + "/out/", root + "/out/BWP42.mp3", ""},
      {root + "//out/./", root + "/out/BWP42.mp3", ""},
      {root + "/existing.opus", root + "/existing.opus", ""},  // New refuses it later
      {root + "/new.mp3", root + "/new.mp3", ""},
      {"new.mp3", "new.mp3", ""},
      {"ep", "ep", ""},
      {root + "/missing/", "", "output directory does not exist: " + root + "/missing/"},
      {root + "/a/b/c.mp3", "", "output directory does not exist: " + root + "/a/b"},
      {root + "/existing.opus/x.mp3", "", "output directory does not exist: " + root + "/existing.opus"},
  };
  for (const Case& c : cases) {
    // The fixed arguments make the generated name "BWP42.mp3" in each row, so only the output path
    // varies.
    auto got = resolveOutputPath(false, "42", "Brenlow", "", ".mp3", c.outputPath);
    if (c.error.empty()) {
      // ASSERT rather than EXPECT, because the next line dereferences the result and must not run
      // on an error.
      ASSERT_TRUE(got) << c.outputPath << ": " << got.error().Message();
      EXPECT_EQ(*got, c.want) << c.outputPath;
    } else {
      ASSERT_FALSE(got) << c.outputPath << " gave " << *got;
      EXPECT_EQ(got.error().Message(), c.error);
    }
  }
}

}  // namespace
}  // namespace app
