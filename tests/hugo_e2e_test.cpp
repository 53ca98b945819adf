// Hugo mode after the encode: the statistics compared with the front matter,
// the warnings, the prompt and its answers, and the Markdown file's bytes
// afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/fixtures.h"
#include "tests/process.h"

namespace e2e {
namespace {

// The leading line break leaves a blank line after the statistics. Nothing echoes the answer into
// the captured output, so the outcome message follows the prompt's last space directly.
constexpr std::string_view kAddPrompt = "\nAdd podcast_duration and podcast_bytes to frontmatter? [y/N]: ";
constexpr std::string_view kUpdatePrompt = "\nUpdate frontmatter with new values? [y/N]: ";

// The size of the episode this master gives in Hugo mode, from one run.
std::int64_t episodeBytes() {
  // The encode runs once and its size serves every test that needs it. This relies on the same
  // master, cover and tags giving the same number of bytes each time. A failed run gives -1, which
  // the callers' check for a size above 0 catches before any comparison.
  static const std::int64_t bytes = [] {
    testsupport::TempDir dir("hugo-e2e");
    std::string md = MakeSite(dir, "ep.md", EpisodeMarkdown("42", "Pilot"));
    Result run = RunProgram({SharedMedia().wav, md}, In(dir.Path(), "n\n"));
    if (run.status != 0) return std::int64_t{-1};
    return static_cast<std::int64_t>(std::filesystem::file_size(dir.File("BWP42.mp3")));
  }();
  return bytes;
}

TEST(Prompt, AnswersAndTheFrontMatterAfterwards) {
  const std::int64_t bytes = episodeBytes();
  ASSERT_GT(bytes, 0);
  const std::string original = EpisodeMarkdown("42", "Pilot");
  // The new keys are expected where extra goes: after the last existing key and before the closing
  // "---", with the duration quoted and the size bare.
  const std::string updated = EpisodeMarkdown(
      "42", "Pilot", "podcast_duration: \"00:00:03\"\npodcast_bytes: " + std::to_string(bytes) + "\n");

  struct Case {
    const char* name;
    std::optional<std::string> input;  // nothing: descriptor 0 closed
    bool updates;
  };
  // The first word of the line decides, and it must be exactly "y" or "Y": " y more" is accepted,
  // "yes" is not. The line break is optional, so "y" at the end of input still counts.
  const Case cases[] = {
      {"y", "y\n", true},
      {"Y", "Y\n", true},
      {"leading space and more words", " y more\n", true},
      {"no newline before the end", "y", true},
      {"n", "n\n", false},
      {"yes", "yes\n", false},
      {"empty line", "\n", false},
      {"end of input", "", false},
      {"closed descriptor", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, since an accepted answer rewrites the page and every run
    // leaves an episode behind.
    testsupport::TempDir dir("hugo-e2e");
    std::string md = MakeSite(dir, "ep.md", original);
    RunOptions opts = In(dir.Path());
    if (c.input) {
      opts.input = *c.input;
    } else {
      opts.closeStdin = true;
    }
    Result run = RunProgram({SharedMedia().wav, md}, opts);
    // Declining, an empty input and a closed descriptor are all normal endings with status 0, not
    // errors.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string tail = std::string(kAddPrompt) +
                       (c.updates ? "✓ Frontmatter updated successfully\n" : "• Frontmatter not updated\n");
    EXPECT_TRUE(run.out.ends_with(tail)) << run.out;
    // The whole file is compared, so an update may add its two lines and change no other byte, and
    // a refusal changes nothing.
    EXPECT_EQ(ReadText(md), c.updates ? updated : original);
  }
}

TEST(Prompt, ComparesWithTheFrontMatter) {
  const std::int64_t bytes = episodeBytes();
  ASSERT_GT(bytes, 0);
  const std::string size = std::to_string(bytes);
  struct Case {
    const char* name;
    std::string extra;        // podcast keys in the front matter
    std::string err;          // the warnings
    std::string_view prompt;  // empty: nothing asked
  };
  // A missing value takes precedence over a comparison: with either key absent, or the size 0, the
  // program offers to add and warns of nothing. A size of -1 is not 0, so it counts as present,
  // yet it brings no mismatch warning and no prompt. With both present, each differing value gives
  // its own warning, duration first, and a single update prompt.
  const Case cases[] = {
      {"both match", "podcast_duration: \"00:00:03\"\npodcast_bytes: " + size + "\n", "", ""},
      {"negative size counts as present", "podcast_duration: \"00:00:03\"\npodcast_bytes: -1\n", "", ""},
      {"duration differs", "podcast_duration: \"00:10:00\"\npodcast_bytes: " + size + "\n",
       "Warning: Duration mismatch: frontmatter has 00:10:00, calculated 00:00:03\n", kUpdatePrompt},
      {"size differs", "podcast_duration: \"00:00:03\"\npodcast_bytes: 12\n",
       "Warning: File size mismatch: frontmatter has 12, calculated " + size + "\n", kUpdatePrompt},
      {"both differ", "podcast_duration: 00:00:04\npodcast_bytes: 12\n",
       "Warning: Duration mismatch: frontmatter has 00:00:04, calculated 00:00:03\n"
       "Warning: File size mismatch: frontmatter has 12, calculated " +
           size + "\n",
       kUpdatePrompt},
      {"size missing", "podcast_duration: \"00:00:03\"\n", "", kAddPrompt},
      {"size zero", "podcast_duration: \"00:00:03\"\npodcast_bytes: 0\n", "", kAddPrompt},
      {"duration missing", "podcast_bytes: " + size + "\n", "", kAddPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("hugo-e2e");
    std::string md = MakeSite(dir, "ep.md", EpisodeMarkdown("42", "Pilot", c.extra));
    // Every case has "y" waiting on standard input, even those where nothing is asked, so an
    // unchanged page there shows that the answer was not acted on.
    Result run = RunProgram({SharedMedia().wav, md}, In(dir.Path(), "y\n"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, c.err);
    std::string stats =
        "• Podcast statistics:\n•   podcast_duration: 00:00:03\n•   podcast_bytes: " + size + "\n";
    // Without a prompt the statistics must be the very last output; ends_with would fail on any
    // question after them.
    if (c.prompt.empty()) {
      EXPECT_TRUE(run.out.ends_with(stats)) << run.out;
      EXPECT_EQ(ReadText(md), EpisodeMarkdown("42", "Pilot", c.extra));
    } else {
      EXPECT_TRUE(run.out.ends_with(stats + std::string(c.prompt) + "✓ Frontmatter updated successfully\n"))
          << run.out;
      std::string text = ReadText(md);
      EXPECT_NE(text.find("podcast_duration: \"00:00:03\"\n"), std::string::npos) << text;
      EXPECT_NE(text.find("podcast_bytes: " + size + "\n"), std::string::npos) << text;
      // The rewrite has to keep the YAML comment line, which loading and writing back only the
      // keys would lose.
      EXPECT_NE(text.find("# the show's own notes stay\n"), std::string::npos) << text;
    }
  }
}

TEST(Prompt, FailedRewriteFailsTheRunAndKeepsTheEpisode) {
  testsupport::TempDir dir("hugo-e2e");
  std::string md = MakeSite(dir, "ep.md", EpisodeMarkdown("42", "Pilot"));
  // The episode file is moved away while the program waits for the answer.
  RunOptions opts = In(dir.Path(), "y\n");
  // The move has to wait for the prompt. Done earlier, it could leave the program without metadata
  // to read, and the run would stop before the encode instead of at the rewrite.
  opts.inputAfter = "[y/N]: ";
  opts.beforeInput = [&] { std::filesystem::rename(md, dir.File("moved.md")); };
  Result run = RunProgram({SharedMedia().wav, md}, opts);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: failed to update frontmatter: failed to read file: open " + md +
                         ": no such file or directory\n");
  // The episode is finished before the question is asked, so a failed rewrite gives status 1 but
  // does not take the episode away.
  EXPECT_TRUE(Exists(dir.File("BWP42.mp3")));
  EXPECT_EQ(ReadText(dir.File("moved.md")), EpisodeMarkdown("42", "Pilot"));
}

// Front matter is read only at the top of the page, blank lines before it
// aside. A page with anything else first is refused before the encode: no
// episode is written and the page keeps its bytes, whatever the answer on
// standard input would have been.
TEST(FrontMatter, OnlyAtTheTopOfThePage) {
  const std::string episode = EpisodeMarkdown("42", "Pilot");
  const std::string notAtTop =
      "Error: failed to parse episode metadata: invalid frontmatter: the file must begin with a '---' line\n";
  struct Case {
    const char* name;
    std::string page;
    bool reads;
  };
  // The block between horizontal rules holds a title, an episode number and an image, so only its
  // position can be the reason for refusing it. A byte-order mark is three bytes ahead of the
  // first "---" and counts as text. A line of two spaces counts as blank.
  const Case cases[] = {
      {"text before the front matter", "Draft, do not publish.\n" + episode, false},
      {"no front matter, a YAML-looking block between horizontal rules",
       "# Show notes\n\n---\ntitle: \"Pilot\"\nepisode: 42\nepisode_image: "
       "\"/images/cover.png\"\n---\n\nMore.\n",
       false},
      {"byte-order mark", "\xEF\xBB\xBF" + episode, false},
      {"blank lines before the front matter", "\n  \n" + episode, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("hugo-e2e");
    std::string md = MakeSite(dir, "ep.md", c.page);
    Result run = RunProgram({SharedMedia().wav, md}, In(dir.Path(), "y\n"));
    if (c.reads) {
      ASSERT_EQ(run.status, 0) << run.err;
      EXPECT_TRUE(run.out.ends_with("✓ Frontmatter updated successfully\n")) << run.out;
      std::string text = ReadText(md);
      // The rewrite keeps the blank lines ahead of the front matter, including the two spaces on
      // the second one.
      EXPECT_TRUE(text.starts_with("\n  \n---\n")) << text;
      EXPECT_NE(text.find("podcast_duration: \"00:00:03\"\n"), std::string::npos) << text;
      continue;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, notAtTop);
    // The plan line is absent too, so the refusal comes before the program announces any encode.
    EXPECT_EQ(run.out.find("Ready to encode"), std::string::npos) << run.out;
    EXPECT_FALSE(Exists(dir.File("BWP42.mp3")));
    EXPECT_EQ(ReadText(md), c.page);
  }
}

}  // namespace
}  // namespace e2e
