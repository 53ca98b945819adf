/*
 * Cuts text into escape sequences, line breaks and grapheme clusters, working on bytes and using
 * utf8proc for the Unicode rules. UnitReader::Next chooses a path by the first byte and moves on
 * by at least one byte, so a loop over it ends even when the input isn't valid UTF-8. EscapeLength
 * also works on its own, for code that only has to step over sequences.
 */
#include "platform/term/units_internal.h"

#include <utf8proc.h>

namespace term {

namespace {

constexpr char kEsc = '\x1b';

bool isStringIntroducer(char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

// The code point at s[i] and its length; an invalid byte gives -1 and length 1.
std::size_t decode(std::string_view s, std::size_t i, utf8proc_int32_t& cp) {
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                  static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  // Length 1 lets the caller step past a bad byte and go on; -1 can't clash with a real code
  // point.
  if (n <= 0) {
    cp = -1;
    return 1;
  }
  return static_cast<std::size_t>(n);
}

bool isRegionalIndicator(utf8proc_int32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

int charWidth(utf8proc_int32_t cp) {
  if (cp < 0) return 1;  // an invalid byte shows as one replacement character
  return utf8proc_charwidth(cp);
}

}  // namespace

std::size_t EscapeLength(std::string_view s, std::size_t i) {
  std::size_t j = i + 1;
  if (j >= s.size()) return 1;
  const char intro = s[j];
  if (intro == '[') {
    ++j;
    while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 &&
           static_cast<unsigned char>(s[j]) <= 0x3F)
      ++j;
    while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 &&
           static_cast<unsigned char>(s[j]) <= 0x2F)
      ++j;
    // A byte outside the final range, such as a newline, is left for the next unit, so a malformed
    // sequence can't swallow a line break.
    if (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x40 && static_cast<unsigned char>(s[j]) <= 0x7E)
      ++j;
    return j - i;
  }
  if (isStringIntroducer(intro)) {
    ++j;
    while (j < s.size()) {
      if (s[j] == '\a') return j + 1 - i;
      if (s[j] == kEsc && j + 1 < s.size() && s[j + 1] == '\\') return j + 2 - i;
      ++j;
    }
    return j - i;
  }
  while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) <= 0x2F)
    ++j;
  if (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x30 && static_cast<unsigned char>(s[j]) <= 0x7E)
    ++j;
  return j - i;
}

// The size test comes first, so that seq[1] and the last byte exist; the shortest match is \x1b[m.
bool IsSGR(std::string_view seq) { return seq.size() >= 3 && seq[1] == '[' && seq.back() == 'm'; }

bool UnitReader::Next(Unit& unit) {
  if (pos_ >= text_.size()) return false;
  const std::size_t start = pos_;
  const unsigned char b0 = static_cast<unsigned char>(text_[start]);
  if (b0 == kEsc) {
    const std::size_t len = EscapeLength(text_, start);
    pos_ += len;
    unit = Unit{Unit::Kind::Escape, start, len, 0};
    return true;
  }
  if (b0 == '\n') {
    ++pos_;
    unit = Unit{Unit::Kind::Newline, start, 1, 0};
    return true;
  }
  // Fast path: an ASCII character followed by ASCII (or the end) is a cluster of its own.
  if (b0 < 0x80 && (start + 1 >= text_.size() || static_cast<unsigned char>(text_[start + 1]) < 0x80)) {
    ++pos_;
    unit = Unit{Unit::Kind::Cluster, start, 1, (b0 < 0x20 || b0 == 0x7F) ? 0 : 1};
    return true;
  }

  utf8proc_int32_t first;
  std::size_t end = start + decode(text_, start, first);
  int width = charWidth(first);
  int regionalIndicators = isRegionalIndicator(first) ? 1 : 0;
  bool emojiPresentation = false;
  if (first >= 0) {
    utf8proc_int32_t prev = first;
    // One state is carried through the whole cluster, as utf8proc needs it to pair regional
    // indicators and to join emoji sequences.
    utf8proc_int32_t state = 0;
    while (end < text_.size() && text_[end] != kEsc && text_[end] != '\n') {
      utf8proc_int32_t cp;
      const std::size_t n = decode(text_, end, cp);
      if (cp < 0 || utf8proc_grapheme_break_stateful(prev, cp, &state)) break;
      if (cp == 0xFE0F) emojiPresentation = true;
      if (isRegionalIndicator(cp)) ++regionalIndicators;
      const int w = charWidth(cp);
      // The widest character counts, not the sum: e with a combining acute accent is max(1, 0) =
      // 1.
      if (w > width) width = w;
      prev = cp;
      end += n;
    }
  }
  // U+1F5DC alone is 1 column, but followed by U+FE0F it takes 2; two regional indicators form one
  // flag.
  if (emojiPresentation || regionalIndicators >= 2) width = 2;
  pos_ = end;
  unit = Unit{Unit::Kind::Cluster, start, end - start, width};
  return true;
}

}  // namespace term
