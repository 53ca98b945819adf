/*
 * Compares joined blocks with exact strings, trailing spaces included, for each alignment, for
 * styled and wide text and for empty input.
 */
#include "platform/term/join.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/term/style.h"

namespace term {
namespace {

TEST(JoinTest, HorizontalAlignsBlocksAndPadsThem) {
  const std::string tall = "a\nbb\nc";
  const std::string one = "X";
  const std::string two = "yyy\nz";
  const struct {
    VerticalAlign align;
    const char* want;
  } cases[] = {
      {VerticalAlign::Top, "a Xyyy\nbb z  \nc     "},
      {VerticalAlign::Center, "a  yyy\nbbXz  \nc     "},
      {VerticalAlign::Bottom, "a     \nbb yyy\nc Xz  "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JoinHorizontal(c.align, {tall, one, two}), c.want) << static_cast<int>(c.align);
  }
  // Odd differences in height put the extra line below when centring.
  EXPECT_EQ(JoinHorizontal(VerticalAlign::Center, {"1\n2\n3\n4", "x"}), "1 \n2x\n3 \n4 ");
}

TEST(JoinTest, HorizontalMeasuresStyledAndWideText) {
  const std::string bold = Style().Bold().Render("ab");
  // Escape sequences count for no columns and U+26A1 for two, so the second row is "c" plus 1 + 2
  // + 1 spaces.
  EXPECT_EQ(JoinHorizontal(VerticalAlign::Top, {bold + "\nc", "\u26A1", "|"}), bold + "\u26A1|\nc    ");
  EXPECT_EQ(JoinHorizontal(VerticalAlign::Top, {}), "");
}

TEST(JoinTest, VerticalPadsEveryLineToTheWidest) {
  // The widest line has 2 + 2 + 1 = 5 columns; the empty block still takes a line, of five spaces.
  EXPECT_EQ(JoinVertical({"ab", "c\n\u3391\u3391x", ""}), "ab   \nc    \n\u3391\u3391x\n     ");
  EXPECT_EQ(JoinVertical({"only"}), "only");
}

}  // namespace
}  // namespace term
