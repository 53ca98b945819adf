#include "platform/tui/keys.h"

#include <string>

#include "platform/text/utf8.h"

namespace tui {

namespace {

// The name of a control byte (below 0x20) or DEL.
std::string controlName(unsigned char c) {
  switch (c) {
    case 0x00:
      return "ctrl+@";
    case 0x09:
      return "tab";
    case 0x0D:
      return "enter";
    case 0x1B:
      return "esc";
    case 0x1C:
      return "ctrl+\\";
    case 0x1D:
      return "ctrl+]";
    case 0x1E:
      return "ctrl+^";
    case 0x1F:
      return "ctrl+_";
    case 0x7F:
      return "backspace";
    default:
      return std::string("ctrl+") + static_cast<char>('a' + c - 1);
  }
}

// A CSI or SS3 sequence's key, or empty for one we do not name.
std::string sequenceName(std::string_view params, char final) {
  switch (final) {
    case 'A':
      return "up";
    case 'B':
      return "down";
    case 'C':
      return "right";
    case 'D':
      return "left";
    case 'H':
      return "home";
    case 'F':
      return "end";
    case '~':
      if (params == "1" || params == "7") return "home";
      if (params == "4" || params == "8") return "end";
      if (params == "3") return "delete";
      return "";
    default:
      return "";
  }
}

// One key starting at bytes[i] (not ESC); advances i; empty for a byte that is
// not UTF-8.
std::string plainKey(std::string_view bytes, std::size_t& i) {
  const auto c = static_cast<unsigned char>(bytes[i]);
  if (c < 0x20 || c == 0x7F) {
    ++i;
    return controlName(c);
  }
  if (c == ' ') {
    ++i;
    return "space";
  }
  char32_t cp = 0;
  const std::size_t len = text::DecodeUTF8(bytes, i, cp);
  if (len == 0) {
    ++i;
    return "";
  }
  std::string key(bytes.substr(i, len));
  i += len;
  return key;
}

}  // namespace

std::vector<KeyMsg> ParseKeys(std::string_view bytes) {
  std::vector<KeyMsg> keys;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] != '\x1b') {
      if (std::string key = plainKey(bytes, i); !key.empty()) keys.push_back({std::move(key)});
      continue;
    }
    // ESC: a sequence, alt and a key, or the escape key alone.
    if (i + 1 >= bytes.size()) {
      keys.push_back({"esc"});
      ++i;
      continue;
    }
    const char next = bytes[i + 1];
    if (next == '[' || next == 'O') {
      std::size_t j = i + 2;
      while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
             static_cast<unsigned char>(bytes[j]) < 0x40) {
        ++j;
      }
      if (j >= bytes.size()) break;  // cut off: dropped
      std::string name = sequenceName(bytes.substr(i + 2, j - i - 2), bytes[j]);
      if (!name.empty()) keys.push_back({std::move(name)});
      i = j + 1;
      continue;
    }
    if (next == '\x1b') {
      keys.push_back({"esc"});
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    if (std::string key = plainKey(bytes, j); !key.empty()) keys.push_back({"alt+" + key});
    i = j;
  }
  return keys;
}

}  // namespace tui
