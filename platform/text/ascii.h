// ASCII case mapping, for names and labels made of ASCII letters (format names,
// flag placeholders); other bytes, UTF-8 sequences included, are kept as they are.
#pragma once

#include <string>
#include <string_view>

namespace text {

inline std::string ToUpperASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace text
