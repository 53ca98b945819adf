/*
 * Runs literal texts through the scalar functions and compares the results with values written
 * beside them. Tags and timestamps are driven by tables, integers by single calls. The quoting
 * test goes both ways: it writes a text as a double-quoted scalar, then hands that to the YAML
 * parser, so writer and reader must agree. The tests share no state and can run in any order.
 */
#include "platform/yaml/scalar.h"

#include <gtest/gtest.h>

#include "platform/yaml/parse.h"

namespace yaml {
namespace {

// The tag follows from the syntax alone, not from whether the value can be held, and a date alone
// needs two-digit month and day to count as a timestamp.
TEST(Scalar, PlainTagsFollowTheCoreSchema) {
  struct Case {
    std::string_view text;
    std::string_view tag;
  };
  const Case cases[] = {
      {"", "!!null"},
      {"~", "!!null"},
      {"NULL", "!!null"},
      {"nUll", "!!str"},
      {"true", "!!bool"},
      {"False", "!!bool"},
      {"yes", "!!str"},
      {"on", "!!str"},
      {"42", "!!int"},
      {"007", "!!int"},
      {"+7", "!!int"},
      {"-1", "!!int"},
      {"0o17", "!!int"},
      {"0x2A", "!!int"},
      {"0x", "!!str"},
      {"99999999999999999999", "!!int"},  // too big for 64 bits, still an integer
      {"4.2", "!!float"},
      {"-.5", "!!float"},
      {"1e3", "!!float"},
      {"1.", "!!float"},
      {".", "!!str"},
      {"1e", "!!str"},
      {"-.INF", "!!float"},
      {".NaN", "!!float"},
      {"1_000", "!!str"},
      {"00:42:10", "!!str"},
      {"2024-03-15", "!!timestamp"},
      {"2024-03-15T10:00:00-05:00", "!!timestamp"},
      {"2024-3-15", "!!str"},
      {"hello", "!!str"},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolvePlainTag(c.text), c.tag) << errors::Quote(c.text);
}

TEST(Scalar, Integers) {
  EXPECT_EQ(ParseInt("+7"), 7);
  EXPECT_EQ(ParseInt("-0"), 0);
  EXPECT_EQ(ParseInt("0o17"), 15);
  EXPECT_EQ(ParseInt("0x7fffffffffffffff"), INT64_MAX);
  // The magnitude here is one more than INT64_MAX, so reading the digits as a positive signed
  // number and negating afterwards would overflow.
  EXPECT_EQ(ParseInt("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(ParseInt("9223372036854775808"), std::nullopt);
  // Hex digits are a value, not a bit pattern: this is 2^63 and is refused rather than wrapped to
  // INT64_MIN.
  EXPECT_EQ(ParseInt("0x8000000000000000"), std::nullopt);
  // A sign goes with decimal only.
  EXPECT_EQ(ParseInt("-0x1"), std::nullopt);
  EXPECT_EQ(ParseInt(" 1"), std::nullopt);
}

TEST(Scalar, Timestamps) {
  struct Case {
    std::string_view text;
    bool ok;
    // Compared only when ok is true; rejected rows leave it empty.
    Timestamp want;
  };
  // Fraction digits are scaled to nanoseconds and cut after the ninth: .10 gives 100000000 and
  // .123456789123 gives 123456789.
  const Case cases[] = {
      {"2024-03-15", true, {2024, 3, 15, 0, 0, 0, 0, 0}},
      {"2024-03-15T10:20:30Z", true, {2024, 3, 15, 10, 20, 30, 0, 0}},
      {"2024-03-31t23:30:00-05:00", true, {2024, 3, 31, 23, 30, 0, 0, -5 * 3600}},
      {"2001-12-14 21:59:43.10 -5", true, {2001, 12, 14, 21, 59, 43, 100'000'000, -5 * 3600}},
      {"2001-12-14 21:59:43.123456789123", true, {2001, 12, 14, 21, 59, 43, 123'456'789, 0}},
      {"2001-2-3 1:02:03 +0530", true, {2001, 2, 3, 1, 2, 3, 0, 5 * 3600 + 30 * 60}},
      {"2024-02-29", true, {2024, 2, 29, 0, 0, 0, 0, 0}},
      {"2023-02-29", false, {}},
      {"1900-02-29", false, {}},
      {"2024-13-01", false, {}},
      {"2024-3-15", false, {}},  // a date alone is written in full
      {"2024-03-15T24:00:00", false, {}},
      {"2024-03-15T10:60:00", false, {}},
      {"2024-03-15T10:00:60", false, {}},
      {"2024-03-15T10:00", false, {}},
      {"2024-03-15T10:00:00+24", false, {}},
      {"2024-03-15T10:00:00+05:3", false, {}},
      {"2024-03-15T10:00:00 ", false, {}},
      {"2024-03-15x", false, {}},
      {"24-03-15", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    auto t = ParseTimestamp(c.text);
    // Ends the whole test on a mismatch, so t is never read when it is empty.
    ASSERT_EQ(t.has_value(), c.ok);
    if (!t) continue;
    EXPECT_EQ(t->year, c.want.year);
    EXPECT_EQ(t->month, c.want.month);
    EXPECT_EQ(t->day, c.want.day);
    EXPECT_EQ(t->hour, c.want.hour);
    EXPECT_EQ(t->minute, c.want.minute);
    EXPECT_EQ(t->second, c.want.second);
    EXPECT_EQ(t->nanosecond, c.want.nanosecond);
    // The offset is stored beside the written time, not applied to it: 23:30 on the 31st at -05:00
    // stays on the 31st, with -18000 here.
    EXPECT_EQ(t->offsetSeconds, c.want.offsetSeconds);
  }
}

TEST(Scalar, DoubleQuotedReadsBackAsTheSameText) {
  // The text with a NUL is given its length of 5, since a string_view made from the bare literal
  // would stop at "nul".
  const std::string_view texts[] = {
      "00:42:10", "",          "say \"hi\" \\ bye",   "tab\tnew\nline\r", std::string_view("nul\0x", 5),
      "\x1b\x7f", "héllo ☃ 😀", "line\xe2\x80\xa8sep", "nel\xc2\x85",      "bom\xef\xbb\xbf",
  };
  for (std::string_view text : texts) {
    auto quoted = DoubleQuoted(text);
    ASSERT_TRUE(quoted) << quoted.error().Message();
    auto tree = Parse(*quoted);
    ASSERT_TRUE(tree) << *quoted << ": " << tree.error().Message();
    const Node& n = (*tree)[tree->Root()];
    EXPECT_EQ(n.value, text) << *quoted;
    // The style matters most for the empty text, which would resolve to null if it were written
    // plain.
    EXPECT_EQ(n.style, Style::DoubleQuoted);
  }
  EXPECT_EQ(*DoubleQuoted("héllo"), "\"héllo\"") << "non-ASCII text stays unescaped";
  // The byte 0xff occurs nowhere in UTF-8. The position counts from zero, so the four bytes of
  // "bad " put it at 4.
  auto invalid = DoubleQuoted("bad \xff");
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().Message(), "yaml: text is not valid UTF-8 at byte 4");
}

}  // namespace
}  // namespace yaml
