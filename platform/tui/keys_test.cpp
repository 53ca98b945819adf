/*
 * Feeds raw terminal bytes to ParseKeys and compares the key names it gives, in order.
 */
#include "platform/tui/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tui {
namespace {

// Reduces the keys to plain strings, since KeyMsg defines no equality to compare with.
std::vector<std::string> names(std::string_view bytes) {
  std::vector<std::string> out;
  for (const KeyMsg& k : ParseKeys(bytes)) out.push_back(k.Name);
  return out;
}

// In ESC [ 1 ; 5 H the scan passes over the parameters and the final H alone gives "home". Of two
// ESC bytes, the first is consumed alone, and the second then ends the input as another "esc".
TEST(ParseKeys, NamesWhatATerminalInRawModeSends) {
  struct Case {
    std::string bytes;
    std::vector<std::string> keys;
  } cases[] = {
      {"\x03", {"ctrl+c"}},
      {"\x03\x03", {"ctrl+c", "ctrl+c"}},
      {"\x01\x1a\x04", {"ctrl+a", "ctrl+z", "ctrl+d"}},
      {"q", {"q"}},
      {"aB ", {"a", "B", "space"}},
      {"\r\t\x7f", {"enter", "tab", "backspace"}},
      {"\x1b", {"esc"}},
      {"\x1b\x1b", {"esc", "esc"}},
      {"\x1bq", {"alt+q"}},
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {"up", "down", "right", "left"}},
      {"\x1bOA", {"up"}},
      {"\x1b[3~\x1b[1;5H", {"delete", "home"}},
      {"\x1b[200~x", {"x"}},  // an unknown sequence is skipped, what follows stays
      {"\x1b[1", {}},         // a cut sequence is dropped
      {"\xc3\xa9\xe2\x9a\xa1", {"é", "⚡"}},
      {"\xff"
       "a",
       {"a"}},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace tui
