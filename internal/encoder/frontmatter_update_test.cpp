/*
 * Runs UpdateFrontmatter on real files in a temporary directory and checks the resulting bytes,
 * error texts and file properties. The fixture writes a Markdown file, calls the updater and reads
 * the file back, so a table row needs just the text before and the text expected after. The first
 * tests cover the text splicing and the reader's view of the new values. The later ones cover the
 * disk side: refusals, permission bits, symbolic and hard links, a write that fails part way, and
 * stray temporary files. The last test puts a fuller episode file through the same path.
 */
#include "internal/encoder/frontmatter_update.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "internal/encoder/metadata.h"
#include "platform/testing/temp_dir.h"

namespace encoder {
namespace {

// GoogleTest builds a new fixture object for each TEST_F, so tests share no files. Rows of a table
// inside one test do share the directory and overwrite the same episode.md.
class RewriteFile : public ::testing::Test {
 protected:
  std::filesystem::path write(std::string_view content, std::string name = "episode.md") {
    return temp_.Write(name, content);
  }
  // Binary mode keeps "\r\n" and lone "\r" as they are on disk, which the byte-for-byte
  // comparisons depend on. A file that cannot be opened reads as an empty string, so it shows up
  // as a mismatch rather than an exception.
  static std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The file's content after UpdateFrontmatter, or the error message.
  std::string rewrite(std::string_view content, std::string_view duration = "00:42:10",
                      std::int64_t bytes = 4567) {
    auto path = write(content);
    // An Error converts to true when it holds a failure. Folding the failure into the returned
    // string lets one EXPECT_EQ show the message beside the expected file content.
    if (auto err = UpdateFrontmatter(path, duration, bytes)) return "error: " + err.Message();
    return slurp(path);
  }
  // Names of the entries directly in dir_, without descending into subdirectories. Tests use it to
  // show that a temporary file placed beside the target is gone after success and after failure.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    // directory_iterator gives no particular order, so the names are sorted before being compared
    // with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay declared before dir_: members are initialised in declaration order, and dir_ takes
  // its value from temp_.Path().
  testsupport::TempDir temp_{"frontmatter-update-test"};
  const std::filesystem::path dir_{temp_.Path()};
};

// One table row. In the rewriting test "after" is the whole expected file; in the refusal test it
// is the expected message with "error: " in front, and "before" doubles as the expected file.
struct Case {
  std::string name;
  std::string before;
  std::string after;
};

// Each case compares the whole file, byte for byte.
TEST_F(RewriteFile, SetsTheTwoValuesAndKeepsEveryOtherByte) {
  // The rows use rewrite's default values. Two are worth tracing. For the list that is not
  // indented, key and list both start in column 1, so the scalar gets 1 - 1 + 2 = 2 spaces and
  // becomes "  4567", deep enough to belong to its key. For the lone carriage return, the value
  // "t" ends at offset 8 and the "\r" there counts as a line break, so the keys go in at offset 9
  // and copy "\r" as their own ending, staying ahead of the second document.
  const Case cases[] = {
      {"plain duration, quoted size, same places",
       "---\ntitle: \"Pilot\"\npodcast_duration: 00:10:00\npodcast_bytes: \"123\"\ntags: [a, b]\n---\nBody\n",
       "---\ntitle: \"Pilot\"\npodcast_duration: \"00:42:10\"\npodcast_bytes: 4567\ntags: [a, "
       "b]\n---\nBody\n"},
      {"both missing: added at the end, duration first", "---\ntitle: Pilot\nepisode: 1\n---\nBody\n",
       "---\ntitle: Pilot\nepisode: 1\npodcast_duration: \"00:42:10\"\npodcast_bytes: 4567\n---\nBody\n"},
      {"one missing", "---\npodcast_bytes: 1\ntitle: Pilot\n---\n",
       "---\npodcast_bytes: 4567\ntitle: Pilot\npodcast_duration: \"00:42:10\"\n---\n"},
      {"every duplicate updated", "---\npodcast_duration: 1\ntitle: x\npodcast_duration: '2'\n---\n",
       "---\npodcast_duration: \"00:42:10\"\ntitle: x\npodcast_duration: \"00:42:10\"\npodcast_bytes: "
       "4567\n---\n"},
      {"nested values become the scalar beside their key",
       "---\npodcast_bytes:\n  size: 1\n  # inner\n  unit: B\npodcast_duration: [1, 2]\nnext: 1\n---\n",
       "---\npodcast_bytes: 4567\npodcast_duration: \"00:42:10\"\nnext: 1\n---\n"},
      {"a comment between key and nested value stays",
       "---\npodcast_bytes: # measured\n  - 1\n  - 2\nnext: 1\n---\n",
       "---\npodcast_bytes: # measured\n  4567\nnext: 1\npodcast_duration: \"00:42:10\"\n---\n"},
      {"a list not indented under its key, after a comment",
       "---\npodcast_bytes: # old\n- 1\n- 2\nnext: 1\n---\n",
       "---\npodcast_bytes: # old\n  4567\nnext: 1\npodcast_duration: \"00:42:10\"\n---\n"},
      {"comment on the value's line",
       "---\npodcast_bytes: 123   # bytes\npodcast_duration: \"00:01:00\"# no space\ntitle: t\n---\n",
       "---\npodcast_bytes: 4567   # bytes\npodcast_duration: \"00:42:10\"# no space\ntitle: t\n---\n"},
      {"a quoted size directly before its comment", "---\npodcast_bytes: \"1\"# bytes\n---\n",
       "---\npodcast_bytes: 4567 # bytes\npodcast_duration: \"00:42:10\"\n---\n"},
      {"a lone carriage return breaks the line for YAML", "---\ntitle: t\r--- second document\n---\n",
       "---\ntitle: t\rpodcast_duration: \"00:42:10\"\rpodcast_bytes: 4567\r--- second document\n---\n"},
      {"comments, blank lines, alignment and quoting kept",
       "---\n# Episode notes\n# (kept)\n\ntitle:   'Pilot'   # aligned\n\n\"podcast_bytes\":   0x10\n\n# "
       "trailer\n---\n",
       "---\n# Episode notes\n# (kept)\n\ntitle:   'Pilot'   # aligned\n\n\"podcast_bytes\":   4567\n"
       "podcast_duration: \"00:42:10\"\n\n# trailer\n---\n"},
      {"CRLF throughout", "---\r\ntitle: Pilot\r\npodcast_bytes: 1\r\n---\r\nBody\r\n",
       "---\r\ntitle: Pilot\r\npodcast_bytes: 4567\r\npodcast_duration: \"00:42:10\"\r\n---\r\nBody\r\n"},
      {"empty front matter", "---\n---\nBody\n",
       "---\npodcast_duration: \"00:42:10\"\npodcast_bytes: 4567\n---\nBody\n"},
      {"empty front matter, CRLF", "---\r\n---\r\n",
       "---\r\npodcast_duration: \"00:42:10\"\r\npodcast_bytes: 4567\r\n---\r\n"},
      {"explicit keys", "---\n? title\n: t\n---\n",
       "---\n? title\n: t\npodcast_duration: \"00:42:10\"\npodcast_bytes: 4567\n---\n"},
      {"blank and comment-only front matters", "---\n  \n# nothing yet\n---\n",
       "---\n  \n# nothing yet\npodcast_duration: \"00:42:10\"\npodcast_bytes: 4567\n---\n"},
      {"blank lines first, a body with more delimiter lines and no final newline",
       "\n \r\n---\ntitle: t\n---\nBody\n---\npodcast_bytes: 1\n---\n\n---",
       "\n \r\n---\ntitle: t\npodcast_duration: \"00:42:10\"\npodcast_bytes: 4567\n---\nBody\n---\n"
       "podcast_bytes: 1\n---\n\n---"},
      {"indented root keys", "---\n  title: t\n  podcast_bytes: 1\n---\n",
       "---\n  title: t\n  podcast_bytes: 4567\n  podcast_duration: \"00:42:10\"\n---\n"},
      {"last value a block scalar", "---\nsummary: |\n  Line one.\n  Line two.\n\n# end\n---\n",
       "---\nsummary: |\n  Line one.\n  Line two.\n\npodcast_duration: \"00:42:10\"\npodcast_bytes: 4567\n# "
       "end\n---\n"},
      {"a block scalar at the very end keeps its value: the keys go before its entry",
       "---\ntitle: t\nsummary: |\n  Two\n  lines.\n---\nBody\n",
       "---\ntitle: t\npodcast_duration: \"00:42:10\"\npodcast_bytes: 4567\nsummary: |\n  Two\n  "
       "lines.\n---\nBody\n"},
      {"the same for a block scalar nested in the last entry, CRLF",
       "---\r\ntitle: t\r\nshow:\r\n  notes: >\r\n    folded\r\n---\r\n",
       "---\r\ntitle: t\r\npodcast_duration: \"00:42:10\"\r\npodcast_bytes: 4567\r\nshow:\r\n  notes: >\r\n  "
       "  folded\r\n---\r\n"},
      {"block scalar value replaced, the blank line after it stays",
       "---\npodcast_duration: |+\n  1:00\n\nnext: x\n---\n",
       "---\npodcast_duration: \"00:42:10\"\n\nnext: x\npodcast_bytes: 4567\n---\n"},
      {"empty and null values", "---\npodcast_bytes:\npodcast_duration: ~ # later\n---\n",
       "---\npodcast_bytes: 4567\npodcast_duration: \"00:42:10\" # later\n---\n"},
      {"anchor and tag of the old value go", "---\npodcast_bytes: &size !!str 12\ntitle: t\n---\n",
       "---\npodcast_bytes: 4567\ntitle: t\npodcast_duration: \"00:42:10\"\n---\n"},
      {"flow mapping", "---\n{title: t, podcast_bytes: 1}  # flow\n---\n",
       "---\n{title: t, podcast_bytes: 4567, podcast_duration: \"00:42:10\"}  # flow\n---\n"},
      {"empty flow mapping", "---\n{}\n---\n",
       "---\n{podcast_duration: \"00:42:10\", podcast_bytes: 4567}\n---\n"},
      {"nested keys of the same name are not the front matter's", "---\nshow:\n  podcast_bytes: 1\n---\n",
       "---\nshow:\n  podcast_bytes: 1\npodcast_duration: \"00:42:10\"\npodcast_bytes: 4567\n---\n"},
      {"non-ASCII text around the values", "---\ntítulo: «Piloto» ☃\npodcast_bytes: 1 # größe\n---\n",
       "---\ntítulo: «Piloto» ☃\npodcast_bytes: 4567 # größe\npodcast_duration: \"00:42:10\"\n---\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rewrite(c.before), c.after);
  }
}

TEST_F(RewriteFile, ValuesAreWrittenAsGiven) {
  // A title this long would show any line folding; the rewriter splices text instead of emitting
  // the YAML again, so it must stay on one line.
  const std::string longTitle(500, 'x');
  EXPECT_EQ(rewrite("---\ntitle: " + longTitle + "\n---\n", "100:00:00", 0),
            "---\ntitle: " + longTitle + "\npodcast_duration: \"100:00:00\"\npodcast_bytes: 0\n---\n");
  // The largest 64-bit size passes through as decimal text and must still read back as an integer.
  // The duration is the key that was missing here, so it comes after the size.
  EXPECT_EQ(rewrite("---\npodcast_bytes: 1\n---\n", "00:00:01", INT64_MAX),
            "---\npodcast_bytes: 9223372036854775807\npodcast_duration: \"00:00:01\"\n---\n");
  EXPECT_EQ(rewrite("---\npodcast_duration: x\n---\n", "say \"hi\"\\", -5),
            "---\npodcast_duration: \"say \\\"hi\\\"\\\\\"\npodcast_bytes: -5\n---\n");
}

TEST_F(RewriteFile, TheReaderSeesTheNewValues) {
  // The size starts as a quoted string to show that it becomes a plain integer; the duration is
  // absent and has to be added.
  auto path = write("---\nepisode: 7\ntitle: T\nepisode_image: i.png\npodcast_bytes: \"1\"\n---\n");
  ASSERT_FALSE(UpdateFrontmatter(path, "01:02:03", 98765));
  auto meta = ParseEpisodeMetadata(path);
  ASSERT_TRUE(meta) << meta.error().Message();
  EXPECT_EQ(meta->PodcastDuration, "01:02:03");
  EXPECT_EQ(meta->PodcastBytes, 98765);
  // A second rewrite with the same values changes nothing.
  std::string once = slurp(path);
  // By now both keys exist, so no insertion is made and each edit replaces a value with the same
  // text.
  ASSERT_FALSE(UpdateFrontmatter(path, "01:02:03", 98765));
  EXPECT_EQ(slurp(path), once);
}

TEST_F(RewriteFile, RefusalsLeaveTheFileUnchanged) {
  const Case cases[] = {
      {"list", "---\n- a\n- b\n---\n", "error: invalid frontmatter: expected YAML mapping"},
      {"plain value", "---\njust text\n---\n", "error: invalid frontmatter: expected YAML mapping"},
      {"null document", "---\n~\n---\n", "error: invalid frontmatter: expected YAML mapping"},
      {"one delimiter", "---\ntitle: t\n",
       "error: invalid frontmatter format: invalid frontmatter: expected two '---' delimiters, found 1"},
      {"text before the first delimiter", "intro\n---\ntitle: t\n---\nBody\n",
       "error: invalid frontmatter format: invalid frontmatter: the file must begin with a '---' line"},
      {"no front matter, horizontal rules in the body", "# Notes\n\n---\ntitle: t\n---\n",
       "error: invalid frontmatter format: invalid frontmatter: the file must begin with a '---' line"},
      {"byte-order mark", "\xEF\xBB\xBF---\ntitle: t\n---\n",
       "error: invalid frontmatter format: invalid frontmatter: the file must begin with a '---' line"},
      {"not YAML", "---\ntitle: [a\n---\n",
       "error: failed to parse frontmatter: yaml: line 2, column 1: did not find expected ',' or ']', while "
       "parsing a flow sequence that started at line 1, column 8"},
      {"an alias still needs the anchor", "---\npodcast_bytes: &b 1\ncopy: *b\n---\n",
       "error: failed to encode frontmatter: the rewritten front matter does not read back: yaml: line 2, "
       "column 7: unknown anchor \"b\" referenced"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = write(c.before);
    std::string message = "error: " + UpdateFrontmatter(path, "00:42:10", 4567).Message();
    EXPECT_EQ(message, c.after);
    // Reading, rewriting and verifying all come before the write, so a refusal at any of those
    // stages must leave the old bytes and no extra directory entry.
    EXPECT_EQ(slurp(path), c.before);
    EXPECT_EQ(entries(), std::vector<std::string>{"episode.md"});
  }

  auto missing = UpdateFrontmatter(dir_ / "absent.md", "00:00:01", 1);
  EXPECT_EQ(missing.Message(),
            "failed to read file: open " + (dir_ / "absent.md").string() + ": no such file or directory");
}

TEST_F(RewriteFile, KeepsPermissionsAndSymbolicLinks) {
  auto path = write("---\ntitle: t\n---\n");
  // 0640 is unlike the usual 0644 or 0600 of a newly created file, so a replacement that did not
  // carry the mode over would be noticed.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_FALSE(UpdateFrontmatter(path, "00:00:01", 1));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file-type bits that st_mode also holds and keeps the permission, set-id and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  std::filesystem::create_directory(dir_ / "content");
  auto real = write("---\ntitle: t\n---\n", "content/real.md");
  auto link = dir_ / "link.md";
  // A relative target is resolved from the link's own directory, not the working directory, so
  // this points at dir_/content/real.md.
  std::filesystem::create_symlink("content/real.md", link);
  ASSERT_FALSE(UpdateFrontmatter(link, "00:00:02", 2));
  EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
  // Read through the real path: if the link itself had been replaced by a file, the target would
  // still hold the old text.
  EXPECT_EQ(slurp(real), "---\ntitle: t\npodcast_duration: \"00:00:02\"\npodcast_bytes: 2\n---\n");
  EXPECT_EQ(entries(), (std::vector<std::string>{"content", "episode.md", "link.md"}))
      << "no temporary file left";
}

TEST_F(RewriteFile, AFailedWriteLeavesTheOldFileWhole) {
  // Body large enough that the temporary file hits a small file-size limit;
  // the limit makes the write fail even for root.
  std::string before = "---\ntitle: t\n---\n" + std::string(64 * 1024, 'b') + "\n";
  auto path = write(before);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // Going over the file-size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write returns an error that the updater can report.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Lowering just the soft limit lets the test raise it again afterwards without privileges. 4096
  // bytes is far below the 64 KiB body, so the write cannot complete.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto err = UpdateFrontmatter(path, "00:00:01", 1);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  // Checked after the limit and the signal handler are restored, because a failed ASSERT returns
  // from the test at once.
  ASSERT_TRUE(err);
  // The message names the partial file beside the target, not the target itself. Its name goes on
  // after "partial-", so the start and the end of the message are matched separately.
  EXPECT_TRUE(
      err.Message().starts_with("failed to write file: write " + (dir_ / ".episode.md.partial-").string()))
      << err.Message();
  EXPECT_TRUE(err.Message().ends_with(": file too large")) << err.Message();
  EXPECT_EQ(slurp(path), before);
  EXPECT_EQ(entries(), std::vector<std::string>{"episode.md"});
}

TEST_F(RewriteFile, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  const std::string before = "---\ntitle: t\n---\n";
  auto path = write(before);
  auto link = dir_ / "link.md";
  std::filesystem::create_symlink("episode.md", link);
  // Readable, so that the refusal comes from the write; refused even for root.
  for (mode_t mode : {0444, 0555, 0400}) {
    // The trace prints the mode in decimal: 0444 appears as 292, 0555 as 365 and 0400 as 256.
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    for (const auto& p : {path, link}) {
      // The message carries the path as the caller gave it, so a refusal through the link names
      // link.md and not episode.md.
      EXPECT_EQ(UpdateFrontmatter(p, "00:00:01", 1).Message(),
                "failed to write file: open " + p.string() + ": permission denied");
    }
    EXPECT_EQ(slurp(path), before);
    // The mode must be the same after the refusal; the updater may not make the file writable to
    // get its way.
    EXPECT_EQ((std::filesystem::status(path).permissions() & std::filesystem::perms::all),
              std::filesystem::perms(mode));
  }
  EXPECT_EQ(entries(), (std::vector<std::string>{"episode.md", "link.md"}));
}

// Renaming a new file over one name would leave the other name with the old text. The link count
// and equivalent() show that both names still lead to one file, which comparing contents alone
// could not.
TEST_F(RewriteFile, AHardLinkedFileKeepsItsLinks) {
  auto path = write("---\ntitle: t\npodcast_bytes: 123456789\n---\nBody\n");
  auto other = dir_ / "alias.md";
  std::filesystem::create_hard_link(path, other);
  ASSERT_FALSE(UpdateFrontmatter(path, "00:00:01", 1));
  const std::string want = "---\ntitle: t\npodcast_bytes: 1\npodcast_duration: \"00:00:01\"\n---\nBody\n";
  EXPECT_EQ(slurp(path), want);
  EXPECT_EQ(slurp(other), want) << "the other name sees the new text";
  EXPECT_EQ(std::filesystem::hard_link_count(path), 2u);
  EXPECT_TRUE(std::filesystem::equivalent(path, other));

  // Through the other name, and then refused when the file is read-only.
  ASSERT_FALSE(UpdateFrontmatter(other, "00:00:02", 2));
  // Permissions belong to the file, not to a name, so this makes both names read-only.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read);
  EXPECT_EQ(UpdateFrontmatter(path, "00:00:03", 3).Message(),
            "failed to write file: open " + path.string() + ": permission denied");
  // The size from the last successful update is still there; the refused call would have written
  // 3.
  EXPECT_NE(slurp(other).find("podcast_bytes: 2\n"), std::string::npos);
  EXPECT_EQ(entries(), (std::vector<std::string>{"alias.md", "episode.md"}));
}

// An episode file as a site generator's users write them: every byte outside
// the two values survives.
TEST_F(RewriteFile, RealEpisodeFile) {
  // Both keys are present, each in a different style and one with a trailing comment, so the
  // update replaces two values and adds nothing.
  const std::string head =
      "---\n"
      "# Front matter for the episode page and the feed.\n"
      "# Keep the keys below in this order.\n"
      "\n"
      "title: \"Episode 42: The Answer — and Other Questions\"\n"
      "episode: 42\n"
      "date: '2024-03-15T09:00:00-05:00'\n"
      "draft: false\n"
      "episode_image: \"/img/episodes/42.png\"\n"
      "explicit: no\n"
      "podcast_duration: 01:02:03   # from the last encode\n"
      "podcast_bytes: \"0\"\n"
      "guests:\n"
      "  - name: Ada\n"
      "    url: https://example.org/ada\n"
      "  - name: Grace\n"
      "tags: [science, \"q&a\"]\n"
      "description: >-\n"
      "  A long description that folds\n"
      "  over two lines.\n"
      "\n"
      "# feed settings\n"
      "aliases:\n"
      "    - /42\n"
      "---\n";
  // The "---" lines in here come after the second delimiter, so they are body text and must be
  // copied through.
  const std::string body =
      "\n"
      "{{< audio src=\"BWP42.mp3\" >}}\n"
      "\n"
      "Show notes.\n"
      "\n"
      "---\n"
      "\n"
      "Footnotes after a rule.\n"
      "---\n";
  std::string expected = head;
  // The expected text is made from head itself, so all bytes but these two spans are the input's
  // own. The lengths cover the old values as written: 8 characters for the bare duration, 3 for
  // "0" with its quotes.
  expected.replace(expected.find("01:02:03"), 8, "\"00:42:10\"");
  expected.replace(expected.find("\"0\""), 3, "4567");
  EXPECT_EQ(rewrite(head + body), expected + body);
}

}  // namespace
}  // namespace encoder
