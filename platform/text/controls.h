// Outside text (a title from a Markdown file, a file name, a message that
// quotes them) shown on a terminal as text: its control characters are written
// out as \xNN, so none of them can move the cursor, retitle the window, change
// colours or reach the clipboard.
#pragma once

#include <string>
#include <string_view>

namespace text {

// Whether the byte at text[i] starts a C1 control character (U+0080..U+009F,
// encoded in UTF-8 as 0xC2 0x80..0x9F).
inline bool StartsC1(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// text with every control character written as \xNN (upper-case hex): the C0
// controls (0x00..0x1F; a line break is kept when keepNewlines is set), DEL
// (0x7F), and the C1 controls as their code point (U+009B as \x9B). Everything
// else, other UTF-8 included, is kept byte for byte.
inline std::string EscapeControls(std::string_view text, bool keepNewlines = false) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  auto escaped = [&out](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' && keepNewlines) {
      out += '\n';
    } else if (c < 0x20 || c == 0x7F) {
      escaped(c);
    } else if (StartsC1(text, i)) {
      escaped(static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace text
