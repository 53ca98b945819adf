/*
 * Checks the bar's text with the colours stripped, and its gradient both through CellColour and in
 * the raw escape sequences.
 */
#include "platform/tui/progress_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/term/width.h"
#include "platform/term/writer.h"

namespace tui {
namespace {

constexpr term::Colour kFrom = term::Colour::FromHex("#4B0082");
constexpr term::Colour kTo = term::Colour::FromHex("#E0E0E0");

std::string plain(const std::string& s) { return term::Convert(s, term::Profile::Ascii); }

TEST(ProgressBar, FillsTheFractionOfItsWidthAndClamps) {
  ProgressBar bar(37, kFrom, kTo);
  bar.ShowPercentage(false);
  struct Case {
    double fraction;
    // Halves round away from zero: 0.5 of 37 is 18.5, so 19 cells; 0.013 gives 0.481 and none,
    // 0.014 gives 0.518 and one.
    int filled;
  } cases[] = {{0, 0}, {0.5, 19}, {1, 37}, {0.013, 0}, {0.014, 1}, {1.7, 37}, {-0.2, 0}};
  for (const Case& c : cases) {
    const std::string v = plain(bar.View(c.fraction));
    EXPECT_EQ(term::DisplayWidth(bar.View(c.fraction)), 37) << c.fraction;
    std::string want;
    for (int i = 0; i < 37; ++i) want += i < c.filled ? "█" : "░";
    EXPECT_EQ(v, want) << c.fraction;
  }
}

TEST(ProgressBar, BlendsTheGradientPerCell) {
  ProgressBar bar(5, kFrom, kTo);
  EXPECT_EQ(bar.CellColour(0), kFrom);
  EXPECT_EQ(bar.CellColour(4), kTo);
  // Red runs from 75 to 224, so its middle, 149.5, rounds to 150 (0x96).
  EXPECT_EQ(bar.CellColour(2), term::Colour::FromHex("#9670B1"));  // half way, rounded
  bar.ShowPercentage(false);
  const std::string full = bar.View(1);
  EXPECT_EQ(full.find("\x1b[38;2;75;0;130m█"), 0u);
  EXPECT_NE(full.find("\x1b[38;2;224;224;224m█"), std::string::npos);
}

TEST(ProgressBar, ShowsItsOwnPercentageOnlyWhenAsked) {
  ProgressBar bar(4, kFrom, kTo);
  // The number is padded to three places, hence two spaces before 50.
  EXPECT_EQ(plain(bar.View(0.5)), "██░░  50%");
  bar.ShowPercentage(false);
  EXPECT_EQ(plain(bar.View(0.5)), "██░░");
}

}  // namespace
}  // namespace tui
