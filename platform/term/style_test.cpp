/*
 * Checks Style's setters and Render by comparing exact output, escape bytes included, and tries
 * the wrapper on chosen and on random texts. The lines helper cuts a rendered block into rows,
 * DisplayWidth measures them in columns, and Convert with the Ascii profile strips styling where
 * only the visible text matters.
 */
#include "platform/term/style.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/term/width.h"
#include "platform/term/writer.h"

namespace term {
namespace {

constexpr Colour kBlue = Colour::FromHex("#00BFFF");

// A newline at the end gives a last empty string, so "Title\n" yields two entries and a bottom
// margin shows up in a comparison.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = text.find('\n', start);
    out.push_back(text.substr(start, nl == std::string::npos ? nl : nl - start));
    if (nl == std::string::npos) return out;
    start = nl + 1;
  }
}

TEST(ColourTest, ParsesHexInEitherCaseAndRefusesOtherForms) {
  EXPECT_EQ(Colour::Parse("#00bfFF"), (Colour{0, 191, 255}));
  EXPECT_EQ(Colour::FromHex("#DA70D6").Hex(), "#DA70D6");
  // One fault per form: empty, no #, five digits, seven digits, a letter past F, and a blank where
  // a digit belongs.
  for (const char* bad : {"", "00BFFF", "#00BFF", "#00BFFF0", "#00BFGF", "# 0BFFF"}) {
    EXPECT_FALSE(Colour::Parse(bad).has_value()) << bad;
  }
}

TEST(StyleTest, AttributesBecomeOneSGRSequencePerLine) {
  const Style s = Style().Bold().Italic().Foreground(kBlue);
  EXPECT_EQ(s.Render("hi"), "\x1b[1;3;38;2;0;191;255mhi\x1b[0m");
  // Each line is styled on its own and padded, unstyled, to the widest.
  EXPECT_EQ(Style().Bold().Render("a\nbcd"), "\x1b[1ma\x1b[0m  \n\x1b[1mbcd\x1b[0m");
  EXPECT_EQ(Style().Render("plain"), "plain");
  EXPECT_EQ(Style().Bold().Render(""), "");
}

TEST(StyleTest, SettersGiveModifiedCopies) {
  constexpr Style base = Style().Bold();
  constexpr Style wide = base.Width(50);
  // Checked while compiling, so the setters and getters must work in constant expressions; base
  // keeps width 0 after Width is called on it.
  static_assert(base.GetWidth() == 0 && wide.GetWidth() == 50 && wide.IsBold());
  EXPECT_EQ(base.Padding(1, 2).GetPadding(), (Sides{1, 2, 1, 2}));
  EXPECT_EQ(base.Margin(1, 2, 3, 4).GetMargin(), (Sides{1, 2, 3, 4}));
  EXPECT_EQ(base.PaddingLeft(-3).GetPadding(), Sides{});
}

TEST(StyleTest, BorderPaddingAndMarginsLayOutTheBlock) {
  // The margin is top 1, right 1, bottom 2, left 3. The content is 3 columns (cde), so the inside
  // is 2 + 3 + 2 = 7 and a bordered row is 3 + 1 + 7 + 1 + 1 = 13.
  const Style s = Style().Border(RoundedBorder).Padding(1, 2).Margin(1, 1, 2, 3);
  const std::vector<std::string> want = {
      "",
      "   ╭───────╮ ",
      "   │       │ ",
      "   │  ab   │ ",
      "   │  cde  │ ",
      "   │       │ ",
      "   ╰───────╯ ",
      "",
      "",
  };
  EXPECT_EQ(lines(s.Render("ab\ncde")), want);
  EXPECT_EQ(Style().Border(NormalBorder).Render("x"), "┌─┐\n│x│\n└─┘");
}

TEST(StyleTest, BorderColourWrapsOnlyTheBorder) {
  const Style s = Style().Border(NormalBorder).BorderForeground(kBlue).Foreground(Colour{1, 2, 3});
  const std::string on = "\x1b[38;2;0;191;255m";
  // Both side pieces open and close the border colour themselves, because the text between them
  // ends with a reset that would otherwise leave the right side uncoloured.
  EXPECT_EQ(s.Render("x"), on + "┌─┐\x1b[0m\n" + on + "│\x1b[0m\x1b[38;2;1;2;3mx\x1b[0m" + on + "│\x1b[0m\n" +
                               on + "└─┘\x1b[0m");
}

TEST(StyleTest, MarginsGiveBlankLinesAboveAndBelow) {
  EXPECT_EQ(Style().MarginBottom(1).Render("Title"), "Title\n");
  EXPECT_EQ(Style().MarginTop(1).Render("Usage:"), "\nUsage:");
  EXPECT_EQ(Style().MarginTop(2).MarginBottom(1).Render("x"), "\n\nx\n");
}

// name becomes part of the test's name, so it has to be unique and plain letters or digits. want
// is compared row by row, padding spaces included.
struct WrapCase {
  const char* name;
  int width;
  int paddingLeft, paddingRight;
  const char* text;
  std::vector<std::string> want;
};

class WrapTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapTest, WrapsAndPadsToTheWidth) {
  const WrapCase& c = GetParam();
  const Style s = Style().Width(c.width).PaddingLeft(c.paddingLeft).PaddingRight(c.paddingRight);
  const std::vector<std::string> got = lines(s.Render(c.text));
  EXPECT_EQ(got, c.want);
  // Measured in columns, not bytes: ㎑ is 3 bytes but 2 columns, so after a single letter it
  // exactly fills a width of 3.
  for (const std::string& line : got) EXPECT_EQ(DisplayWidth(line), c.width) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTest,
    testing::Values(
        WrapCase{"ShortLinePadded", 6, 0, 0, "abc", {"abc   "}},
        WrapCase{"BreaksAtSpaces", 10, 0, 0, "the quick brown fox", {"the quick ", "brown fox "}},
        WrapCase{"ExactFit", 9, 0, 0, "the quick", {"the quick"}},
        WrapCase{"SpacesAtABreakAreDropped", 5, 0, 0, "ab    cdefg", {"ab   ", "cdefg"}},
        WrapCase{"LongWordBrokenHard", 4, 0, 0, "abcdefghij", {"abcd", "efgh", "ij  "}},
        WrapCase{"LongWordAfterShortOne", 5, 0, 0, "ab cdefghij k", {"ab   ", "cdefg", "hij k"}},
        WrapCase{"LinesWrappedOneByOne", 5, 0, 0, "a b c d\n\nxy", {"a b c", "d    ", "     ", "xy   "}},
        WrapCase{"LeadingSpacesKept", 6, 0, 0, "  ab cd", {"  ab  ", "cd    "}},
        WrapCase{"WideCharactersNotSplit", 3, 0, 0, "a㎑㎑", {"a㎑", "㎑ "}},
        WrapCase{"EmojiClusterKeptWhole", 3, 0, 0, "x🗜️🗜️", {"x🗜️", "🗜️ "}},
        WrapCase{"WidthIncludesPadding", 8, 2, 1, "abcde fg", {"  abcde ", "  fg    "}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

TEST(StyleTest, BorderedFixedWidthBoxHasTheSameWidthOnEveryLine) {
  // A long message in a 50-column box with padding of 2: wrapped inside the
  // padding, every line 50 columns plus the two border columns.
  const Style box = Style().Border(RoundedBorder).Padding(1, 2).MarginTop(1).MarginBottom(1).Width(50);
  const std::string message =
      "Error: failed to open input: averror -2: No such file or directory while reading "
      "/home/someone/podcasts/episode-042/masters/final-final-v3.wav";
  const std::vector<std::string> got = lines(box.Render(message));
  // Margin, border and padding take three rows above and three below, and the message takes at
  // least one.
  ASSERT_GE(got.size(), 7u);
  EXPECT_EQ(got.front(), "");
  EXPECT_EQ(got.back(), "");
  std::string words;
  for (std::size_t i = 1; i + 1 < got.size(); ++i) {
    EXPECT_EQ(DisplayWidth(got[i]), 52) << got[i];
    if (i >= 3 && i + 3 < got.size()) {
      EXPECT_EQ(got[i].substr(0, 5), "│  ") << got[i];
      // The vertical bar is 3 bytes in UTF-8 and the padding 2, so 5 bytes come off either end.
      words += got[i].substr(5, got[i].size() - 5 - 5);
    }
  }
  // Nothing lost: the wrapped pieces hold the message's words in order.
  std::string squeezed, expected;
  // Spaces are left out because breaks drop some and padding adds others. The 61-column path
  // exceeds the 46 columns of content and is cut inside, so whole words can't be compared.
  for (char ch : words)
    if (ch != ' ') squeezed += ch;
  for (char ch : message)
    if (ch != ' ') expected += ch;
  EXPECT_EQ(squeezed, expected);
}

TEST(StyleTest, StylingOpenAtAWrapIsClosedAndReopened) {
  // The bold run spans the break: it is closed before the padding and opened
  // again on the next line, so the border and padding stay plain.
  const std::string got = Style().Width(5).Render("\x1b[1mabc defg\x1b[0m hi");
  // abc, a space and defg need 8 columns of 5, so the line breaks inside the bold run. The break
  // before hi comes after the reset, when no sequence is on record, so nothing is closed or
  // reopened there.
  EXPECT_EQ(got, "\x1b[1mabc\x1b[0m  \n\x1b[1mdefg\x1b[0m \nhi   ");
  EXPECT_EQ(Convert(got, Profile::Ascii), "abc  \ndefg \nhi   ");
}

TEST(StyleTest, PreStyledPiecesCountOnlyTheirText) {
  const std::string piece = Style().Bold().Foreground(kBlue).Render("Error:");
  const std::string got = Style().Width(12).Render(piece + " boom");
  EXPECT_EQ(got, piece + " boom ");
  EXPECT_EQ(DisplayWidth(got), 12);
}

// Wrapping keeps every visible character, in order, and gives lines of exactly
// the width, for texts mixing words, wide and combining characters, emoji,
// styling and line breaks.
TEST(StyleTest, WrappingKeepsTheTextAndTheWidthForMixedTexts) {
  const std::vector<std::string> pieces = {"a",  "bc",      "defghijklmno", " ",
                                           "  ", "\u3391",  "e\u0301",      "\U0001F5DC\uFE0F",
                                           "\n", "\x1b[1m", "\x1b[0m",      "\x1b[38;2;1;2;3m"};
  std::mt19937 rng(20261231);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  // The width starts at 2 because some pieces are two columns wide and couldn't fit in one.
  std::uniform_int_distribution<int> count(0, 30), width(2, 14);
  // Drops spaces and newlines as well as styling, since wrapping may add or remove those but must
  // keep the rest in order.
  auto visible = [](const std::string& text) {
    std::string out;
    for (char ch : Convert(text, Profile::Ascii))
      if (ch != ' ' && ch != '\n') out += ch;
    return out;
  };
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (int n = count(rng); n > 0; --n) text += pieces[pick(rng)];
    const int w = width(rng);
    const std::string got = Style().Width(w).Render(text);
    ASSERT_EQ(visible(got), visible(text)) << "width " << w << ": " << text;
    for (const std::string& line : lines(got))
      ASSERT_EQ(DisplayWidth(line), w) << "width " << w << ": " << text;
  }
}

}  // namespace
}  // namespace term
