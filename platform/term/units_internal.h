// Splitting a text into the units that layout works with: escape sequences,
// line breaks and grapheme clusters with their column widths.
#pragma once

#include <cstddef>
#include <string_view>

namespace term {

// Length of the escape sequence that starts at s[i] (an ESC byte), at least 1:
// CSI (ESC [ parameters, intermediates, final byte), OSC, DCS, SOS, PM and APC
// strings (up to BEL or ESC \), or ESC with intermediates and a final byte.
// A sequence cut off by the end of the text runs to the end.
std::size_t EscapeLength(std::string_view s, std::size_t i);

// Whether the escape sequence seq is an SGR sequence (CSI ... m).
bool IsSGR(std::string_view seq);

struct Unit {
  enum class Kind { Escape, Newline, Cluster };
  Kind kind;
  std::size_t pos;
  std::size_t len;
  int width;  // columns; 0 for escapes and line breaks
};

// Reads a text one unit at a time.
class UnitReader {
 public:
  explicit UnitReader(std::string_view text) : text_(text) {}
  // The next unit, or false at the end of the text.
  bool Next(Unit& unit);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace term
