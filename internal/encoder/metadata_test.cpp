/*
 * Checks the front-matter reader at three levels: whole files read from disk, the delimiter
 * helpers on text in memory, and the number and date helpers on plain values. The file cases go
 * through one fixture, which writes each text to a new file and turns the outcome into one string,
 * empty on success, so a table row can expect either. Errors are compared whole, with their
 * wrapping prefixes, so a change in wording or in the order of the checks shows here. Line numbers
 * in the errors count from the first line after the opening "---", not from the top of the file.
 */
#include "internal/encoder/metadata.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "internal/encoder/metadata_internal.h"
#include "platform/testing/temp_dir.h"

namespace encoder {
namespace {

// GoogleTest builds a new fixture for each test, so each has its own directory and counts its
// files from 1.
class FrontmatterFile : public ::testing::Test {
 protected:
  std::filesystem::path write(std::string_view content) {
    return temp_.Write("episode" + std::to_string(++count_) + ".md", content);
  }

  // Parses a file holding content; gives the error message or "" on success.
  std::string read(std::string_view content, EpisodeMetadata* out = nullptr) {
    // out is written only on success; after a failure it still holds what the caller had in it.
    auto meta = ParseEpisodeMetadata(write(content));
    if (!meta) return meta.error().Message();
    if (out) *out = *meta;
    return "";
  }

  testsupport::TempDir temp_{"metadata-test"};
  // Initialized from temp_, so it must stay declared after it.
  const std::filesystem::path dir_{temp_.Path()};
  int count_ = 0;
};

constexpr std::string_view kKeys = "episode: 42\ntitle: Pilot\nepisode_image: /img/42.png\n";

TEST_F(FrontmatterFile, FrontMatterOpensTheFile) {
  const std::string keys(kKeys);
  const std::string keysCRLF = "episode: 42\r\ntitle: Pilot\r\nepisode_image: /img/42.png\r\n";
  const std::string notAtTop = "invalid frontmatter: the file must begin with a '---' line";
  struct Case {
    std::string name;
    std::string content;
    std::string error;  // "" when the read succeeds with episode 42
  };
  // In "blank lines first" the lines "", "  ", "\r" and "\t" all trim to nothing, so the delimiter
  // is found at index 4. A byte-order mark is not trimmed, so its line is not "---". In "adjacent"
  // start equals end: the bounds are valid, the text is empty, and the first required field is
  // what is reported missing.
  const Case cases[] = {
      {"first line", "---\n" + keys + "---\n# Body\n\nText.\n", ""},
      {"blank lines first", "\n  \n\r\n\t\n---\n" + keys + "---\n", ""},
      {"blanks around the dashes", "  ---  \n" + keys + "\t---\n", ""},
      {"CRLF", "---\r\n" + keysCRLF + "---\r\nBody\r\n", ""},
      {"no final newline", "---\n" + keys + "---", ""},
      {"later dashes ignored", "---\n" + keys + "---\nBody\n---\nepisode: x\n---\n", ""},
      {"text first", "A note.\n---\n" + keys + "---\n", notAtTop},
      {"text after blank lines", "\n\nA note.\n---\n" + keys + "---\n", notAtTop},
      {"horizontal rules in a body", "# Notes\n\n---\n" + keys + "---\nmore\n", notAtTop},
      {"four dashes", "----\n" + keys + "----\n", notAtTop},
      {"dashes with text", "--- x\n" + keys + "---\n", notAtTop},
      {"byte-order mark", "\xEF\xBB\xBF---\n" + keys + "---\n", notAtTop},
      {"none", keys, notAtTop},
      {"empty file", "", notAtTop},
      {"only blank lines", "\n \n\n", notAtTop},
      {"only one", "---\n" + keys, "invalid frontmatter: expected two '---' delimiters, found 1"},
      {"only one after blank lines", "\n---\n" + keys,
       "invalid frontmatter: expected two '---' delimiters, found 1"},
      {"adjacent", "---\n---\n" + keys, "missing required field: episode"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EpisodeMetadata meta;
    EXPECT_EQ(read(c.content, &meta), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(meta.Episode, "42");
      EXPECT_EQ(meta.Title, "Pilot");
      EXPECT_EQ(meta.EpisodeImage, "/img/42.png");
    }
  }
}

TEST(ExtractFrontmatter, JoinsTheLinesBetweenTheDelimiters) {
  // The "\r" of the first key's line and the blank line are kept; only the "\n" before the closing
  // delimiter is left out.
  EXPECT_EQ(*extractFrontmatter("\n---\r\na: 1\r\n\nb: 2\n---\nbody"), "a: 1\r\n\nb: 2");
  EXPECT_EQ(*extractFrontmatter("---\n---\n"), "");
  // Index 1 opens the front matter and index 3 closes it, so start is 2 and end is 3; the last
  // "---" is never looked at.
  std::string_view lines[] = {"", " --- ", "a", "\v---\r", "---"};
  auto bounds = findFrontmatterBounds(lines);
  ASSERT_TRUE(bounds);
  EXPECT_EQ(bounds->start, 2u);
  EXPECT_EQ(bounds->end, 3u);
  // The bytes are U+00A0 and U+3000, which are two and three bytes long and must be removed whole.
  EXPECT_EQ(*extractFrontmatter("\xC2\xA0---\xE3\x80\x80\nx: 1\n---\n"), "x: 1")
      << "Unicode white space around the dashes is trimmed";
}

TEST_F(FrontmatterFile, EpisodeIsTheTextAsWritten) {
  struct Case {
    std::string value;
    std::string episode;  // the text read, when error is ""
    std::string error;
  };
  // Quotes are removed but the text inside is not changed, so '007' keeps its zeros and " 42"
  // keeps the space that makes it invalid. An empty value, "~" and null all read as empty text and
  // so count as missing, not as invalid. The largest value accepted is 2^63 - 1. A list fails
  // while decoding, before the number is checked.
  const Case cases[] = {
      {"42", "42", ""},
      {"\"42\"", "42", ""},
      {"'007'", "007", ""},
      {"007", "007", ""},
      {"+7", "+7", ""},
      {"0", "0", ""},
      {"9223372036854775807", "9223372036854775807", ""},
      {"-1", "", "invalid episode field: invalid episode number \"-1\": must be a non-negative integer"},
      {"4.2", "", "invalid episode field: invalid episode number \"4.2\": must be a non-negative integer"},
      {"9223372036854775808", "",
       "invalid episode field: invalid episode number \"9223372036854775808\": must be a non-negative "
       "integer"},
      {"0x2A", "", "invalid episode field: invalid episode number \"0x2A\": must be a non-negative integer"},
      {"\" 42\"", "",
       "invalid episode field: invalid episode number \" 42\": must be a non-negative integer"},
      {"", "", "missing required field: episode"},
      {"~", "", "missing required field: episode"},
      {"null", "", "missing required field: episode"},
      {"\"\"", "", "missing required field: episode"},
      {"[42]", "",
       "failed to parse frontmatter: failed to decode episode metadata: line 1: cannot decode !!seq into a "
       "text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EpisodeMetadata meta;
    EXPECT_EQ(read("---\nepisode: " + c.value + "\ntitle: T\nepisode_image: i.png\n---\n", &meta), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(meta.Episode, c.episode);
    }
  }
}

TEST_F(FrontmatterFile, DateRule) {
  const std::string base(kKeys);
  struct Case {
    std::string name;
    std::string lines;
    std::string id3;  // FormatDateForID3 of the date read, when error is ""
    std::string error;
  };
  const std::string dateError =
      "failed to parse frontmatter: failed to decode episode date: line 5: cannot decode !!str \"soon\" "
      "into a timestamp";
  // An empty "Date" leaves the zero date, which is what makes "date" count. With neither key the
  // zero date itself is formatted, giving 0001-01. A bad "Date" fails in the first pass, hence its
  // other prefix, while a repeated "date" is found only in the second.
  const Case cases[] = {
      {"Date wins", "Date: 2024-03-15\ndate: 2024-01-01\n", "2024-03", ""},
      {"Date wins in either order", "date: 2024-01-01\nDate: 2024-03-15\n", "2024-03", ""},
      {"date alone", "date: 2023-11-02T08:00:00Z\n", "2023-11", ""},
      {"neither", "", "0001-01", ""},
      {"empty Date falls back", "Date:\ndate: 2022-05-06\n", "2022-05", ""},
      {"quoted date", "date: \"2021-07-08T10:00:00+02:00\"\n", "2021-07", ""},
      {"DATE is another key", "DATE: 2024-03-15\n", "0001-01", ""},
      {"bad date fails even with Date set", "Date: 2024-03-15\ndate: soon\n", "", dateError},
      {"bad Date", "Date: 2024-02-30\n", "",
       "failed to parse frontmatter: failed to decode episode metadata: line 4: cannot decode !!str "
       "\"2024-02-30\" into a timestamp"},
      {"date twice", "date: 2024-01-01\ndate: 2024-02-01\n", "",
       "failed to parse frontmatter: failed to decode episode date: line 5: mapping key \"date\" already "
       "defined at line 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EpisodeMetadata meta;
    EXPECT_EQ(read("---\n" + base + c.lines + "---\n", &meta), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(FormatDateForID3(meta.Date), c.id3);
    }
  }

  EpisodeMetadata meta;
  ASSERT_EQ(read("---\n" + base + "date: 2024-03-31T23:30:00-05:00\n---\n", &meta), "");
  EXPECT_EQ(meta.Date.offsetSeconds, -5 * 3600);
  // UTC is the written time less its offset: 23:30 + 5 h is 04:30 on the next day, 1 April.
  EXPECT_EQ(meta.Date.utc, std::chrono::sys_days{std::chrono::year{2024} / 4 / 1} + std::chrono::hours{4} +
                               std::chrono::minutes{30});
}

TEST_F(FrontmatterFile, OtherFieldsAndFailures) {
  EpisodeMetadata meta;
  // The unquoted 00:42:10 must stay text, and keys the program does not use, here a list and a
  // mapping, are passed over without an error.
  ASSERT_EQ(read("---\n# a comment\nepisode: 7\ntitle: \"Ünïcode: title\"\nepisode_image: ./c.png\n"
                 "podcast_duration: 00:42:10\npodcast_bytes: 12345\ntags: [a, b]\nextra: {x: 1}\n---\n",
                 &meta),
            "");
  EXPECT_EQ(meta.Title, "Ünïcode: title");
  EXPECT_EQ(meta.EpisodeImage, "./c.png");
  EXPECT_EQ(meta.PodcastDuration, "00:42:10");
  EXPECT_EQ(meta.PodcastBytes, 12345);
  EXPECT_TRUE(meta.Date.IsZero());

  // Reads into the record that still holds 12345, so the 0 and the empty text below show that a
  // successful read replaces all of it.
  ASSERT_EQ(read("---\n" + std::string(kKeys) + "---\n", &meta), "");
  EXPECT_EQ(meta.PodcastBytes, 0) << "absent gives 0";
  EXPECT_EQ(meta.PodcastDuration, "");

  ASSERT_EQ(read("---\nbase: &b Pilot\nepisode: 1\ntitle: *b\nepisode_image: i\n---\n", &meta), "");
  EXPECT_EQ(meta.Title, "Pilot") << "an alias reads as its anchored value";

  const std::string decode = "failed to parse frontmatter: failed to decode episode metadata: ";
  struct Case {
    std::string name;
    std::string content;
    std::string error;
  };
  // Unlike a date, a size in quotes is refused. The size too big is 2^63, one over the limit, and
  // is reported before the missing episode because decoding comes before the required fields.
  // Those are checked in the order episode, title, image. The syntax error comes from the YAML
  // parser and so lacks the "decode" part of the prefix.
  const Case cases[] = {
      {"quoted size", "---\n" + std::string(kKeys) + "podcast_bytes: \"12345\"\n---\n",
       decode + "line 4: cannot decode !!str \"12345\" into an integer"},
      {"size too big", "---\npodcast_bytes: 9223372036854775808\n---\n",
       decode + "line 1: integer \"9223372036854775808\" does not fit in 64 bits"},
      {"list", "---\n- episode: 1\n---\n", decode + "line 1: cannot decode !!seq into a mapping"},
      {"plain value", "---\nhello\n---\n", decode + "line 1: cannot decode !!str \"hello\" into a mapping"},
      {"null", "---\nnull\n---\n", "missing required field: episode"},
      {"comments only", "---\n# nothing\n---\n", "missing required field: episode"},
      {"syntax", "---\nepisode: 1\ntitle: a: b\n---\n",
       "failed to parse frontmatter: yaml: line 2, column 9: mapping values are not allowed in this context"},
      {"no title", "---\nepisode: 1\nepisode_image: i\n---\n", "missing required field: title"},
      {"no image", "---\nepisode: 1\ntitle: t\nepisode_image: ''\n---\n",
       "missing required field: episode_image"},
      {"episode twice", "---\nepisode: 1\nepisode: 2\n---\n",
       decode + "line 2: mapping key \"episode\" already defined at line 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(c.content), c.error);
  }

  // The fixture names its files "episode" and a number, so this one cannot exist.
  auto missing = ParseEpisodeMetadata(dir_ / "absent.md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "failed to read episode file: open " + (dir_ / "absent.md").string() +
                                           ": no such file or directory");
}

TEST(ParseEpisodeNumber, AcceptsNonNegativeDecimalIntegersAsWritten) {
  // A sign and leading zeros are allowed and given back as written. "-0" passes because only a
  // negative value other than 0 is refused, and the zeros in the last one do not count toward the
  // range.
  for (std::string_view ok :
       {"0", "42", "007", "+7", "-0", "9223372036854775807", "+009223372036854775807"}) {
    auto r = ParseEpisodeNumber(ok);
    ASSERT_TRUE(r) << ok << ": " << r.error().Message();
    EXPECT_EQ(*r, ok);
  }
  EXPECT_EQ(ParseEpisodeNumber("").error().Message(), "episode number is required");
  // The last three fail at different checks: 2^63 fits in 64 bits unsigned but is over the signed
  // limit, -2^63 is within the range but negative, and 2^64 already overflows the conversion. "٣"
  // is a digit in Unicode, but only ASCII 0 to 9 count.
  for (std::string_view bad : {"-1", "+", "-", "4.2", "1e3", " 1", "1 ", "1_000", "0x10", "٣",
                               "9223372036854775808", "-9223372036854775808", "18446744073709551616"}) {
    auto r = ParseEpisodeNumber(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Message(),
              "invalid episode number " + errors::Quote(bad) + ": must be a non-negative integer");
  }
}

TEST(FormatDateForID3, YearAndMonthInTheDatesOwnOffset) {
  using namespace std::chrono;
  // In UTC this is already April, so formatting without the offset would give "2024-04".
  DateTime lateMarch;  // 2024-03-31T23:30:00-05:00
  lateMarch.utc = sys_days{year{2024} / 4 / 1} + hours{4} + minutes{30};
  lateMarch.offsetSeconds = -5 * 3600;
  EXPECT_EQ(FormatDateForID3(lateMarch), "2024-03");
  // The opposite case: 22:30 UTC on 31 March plus 2 h is 00:30 on 1 April.
  DateTime earlyApril;  // 2024-04-01T00:30:00+02:00
  earlyApril.utc = sys_days{year{2024} / 3 / 31} + hours{22} + minutes{30};
  earlyApril.offsetSeconds = 2 * 3600;
  EXPECT_EQ(FormatDateForID3(earlyApril), "2024-04");
  EXPECT_EQ(FormatDateForID3(DateTime{}), "0001-01");
  // A year below 1000 is padded with zeros to four digits.
  DateTime farYear;
  farYear.utc = sys_days{year{987} / 12 / 1};
  EXPECT_EQ(FormatDateForID3(farYear), "0987-12");
}

}  // namespace
}  // namespace encoder
