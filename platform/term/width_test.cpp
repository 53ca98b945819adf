#include "platform/term/width.h"

#include <gtest/gtest.h>

namespace term {
namespace {

TEST(DisplayWidthTest, CountsTerminalColumns) {
  const struct {
    const char* text;
    int want;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\u3391", 2},                           // ㎑: East Asian Wide
      {"\u26A1", 2},                           // ⚡: emoji presentation
      {"\U0001F5DC\uFE0F", 2},                 // 🗜️: emoji and variation selector 16
      {"\U0001F5DC", 1},                       // without the selector: text presentation
      {"Zarvo Encoder \U0001F5DC\uFE0F", 16},  // the product title
      {"e\u0301", 1},                          // combining acute accent
      {"\u65E5\u672C", 4},                     // CJK ideographs
      {"\U0001F1EF\U0001F1F5", 2},             // a flag: two regional indicators
      {"\U0001F44D\U0001F3FD", 2},             // emoji with a skin-tone modifier
      {"\u2713 \u2022 \u00B7 \u25B0\u25B1", 8},
      {"\x1b[1;38;2;0;191;255mab\x1b[0m", 2},
      {"\x1b]8;;https://example.org\x1b\\link\x1b]8;;\x07", 4},
      {"\x1b[2K\x1b"
       "7x",
       1},              // erase line, save cursor
      {"a\tb\x01", 2},  // control characters take none
      {"\xff"
       "ab",
       3},                 // an invalid byte takes one column
      {"ab\ncdef\ng", 4},  // several lines: the widest
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace term
