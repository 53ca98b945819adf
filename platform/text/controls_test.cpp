#include "platform/text/controls.h"

#include <gtest/gtest.h>

namespace {

TEST(EscapeControlsTest, ControlCharactersBecomeHexAndTextStays) {
  struct Case {
    std::string_view in;
    bool keepNewlines;
    std::string_view want;
  } cases[] = {
      {"Pilot", false, "Pilot"},
      {"", false, ""},
      {"Pilot\x1b]0;X\a\x1b[42m", false, "Pilot\\x1B]0;X\\x07\\x1B[42m"},
      {"a\rb\bc\x0b\x0c\x7f", false, "a\\x0Db\\x08c\\x0B\\x0C\\x7F"},
      {"tab\there", false, "tab\\x09here"},
      {"two\nlines", false, "two\\x0Alines"},
      {"two\nlines", true, "two\nlines"},
      {std::string_view("nul\0byte", 8), false, "nul\\x00byte"},
      // C1 controls (CSI U+009B, OSC U+009D) as code points; other UTF-8 stays.
      {"\xc2\x9b"
       "31m\xc2\x9d",
       false, "\\x9B31m\\x9D"},
      {"caf\xc3\xa9 \xc2\xa0 \xe3\x8e\x90 \xe2\x9a\xa1", false,
       "caf\xc3\xa9 \xc2\xa0 \xe3\x8e\x90 \xe2\x9a\xa1"},
      // A lead byte at the very end is kept as it is.
      {"end\xc2", false, "end\xc2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text::EscapeControls(c.in, c.keepNewlines), c.want)
        << "input: " << testing::PrintToString(c.in);
  }
}

}  // namespace
