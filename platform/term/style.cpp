/*
 * Renders text into a styled block in two stages: first the text becomes a list of lines with
 * known column widths, then those lines are written out with padding, border and margins around
 * them. With a fixed width, a Wrapper gathers the units of the input into words and pushes
 * finished lines to a vector it shares with Render; without one, the lines are only measured. The
 * wrapper's record of open SGR sequences lets a wrapped line be closed and the next one reopened.
 */
#include "platform/term/style.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/term/lines_internal.h"
#include "platform/term/units_internal.h"
#include "platform/term/width.h"

namespace term {

namespace {

constexpr std::string_view kReset = "\x1b[0m";

// width counts the columns of text and can't be taken from text.size(), because escape sequences
// add bytes but no columns.
struct Line {
  std::string text;
  int width = 0;
};

void appendInt(std::string& out, int v) {
  // Eleven characters hold the longest 32-bit value, -2147483648, so to_chars can't run out of
  // room.
  char buf[12];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

// "\x1b[...m" for the given attributes, or empty when there are none.
std::string sgrOpen(bool bold, bool italic, const std::optional<Colour>& fg) {
  if (!bold && !italic && !fg) return {};
  std::string s = "\x1b[";
  bool first = true;
  auto sep = [&] {
    if (!first) s += ';';
    first = false;
  };
  if (bold) {
    sep();
    s += '1';
  }
  if (italic) {
    sep();
    s += '3';
  }
  if (fg) {
    sep();
    s += "38;2;";
    appendInt(s, fg->r);
    s += ';';
    appendInt(s, fg->g);
    s += ';';
    appendInt(s, fg->b);
  }
  s += 'm';
  return s;
}

// Other sequences that contain a reset, such as \x1b[0;1m, are simply recorded; replaying the
// record in order still ends in the right state.
bool isReset(std::string_view seq) { return seq == "\x1b[m" || seq == "\x1b[0m"; }

// Wraps one line (no "\n" in it) to lines of at most `width` columns: breaks at
// runs of spaces, which are dropped at a break, and breaks a word that is wider
// than `width` between its grapheme clusters. SGR sequences open at a break
// are closed there and opened again on the next line.
class Wrapper {
 public:
  Wrapper(int width, std::vector<Line>& out) : width_(width), out_(out) {}

  void Wrap(std::string_view line) {
    text_ = line;
    UnitReader reader(line);
    Unit u;
    std::vector<Unit> word;
    int wordWidth = 0;
    std::size_t spaceStart = 0, spaceEnd = 0;
    int spaceWidth = 0;
    // Hands the gathered word over with the spaces before it, because only placeWord can tell
    // whether those spaces are kept or dropped at a break.
    auto flushWord = [&] {
      if (word.empty()) return;
      placeWord(word, wordWidth, spaceStart, spaceEnd, spaceWidth);
      word.clear();
      wordWidth = 0;
      spaceWidth = 0;
      spaceStart = spaceEnd = 0;
    };
    while (reader.Next(u)) {
      if (u.kind == Unit::Kind::Cluster && line[u.pos] == ' ') {
        if (!word.empty()) flushWord();
        if (spaceWidth == 0) spaceStart = u.pos;
        spaceEnd = u.pos + u.len;
        spaceWidth += u.width;
        continue;
      }
      // Escapes join the word too, at width 0, so a sequence stays next to the letters it styles.
      word.push_back(u);
      wordWidth += u.width;
    }
    flushWord();
    // Trailing spaces stay when they fit.
    if (spaceWidth > 0 && cur_.width + spaceWidth <= width_)
      append(line.substr(spaceStart, spaceEnd - spaceStart), spaceWidth);
    breakLine(true);
  }

 private:
  void append(std::string_view bytes, int w) {
    cur_.text += bytes;
    cur_.width += w;
  }

  void appendUnit(const Unit& u) {
    const std::string_view bytes = text_.substr(u.pos, u.len);
    if (u.kind == Unit::Kind::Escape && IsSGR(bytes)) {
      if (isReset(bytes)) {
        active_.clear();
      } else {
        active_ += bytes;
      }
    }
    append(bytes, u.width);
  }

  void breakLine(bool last) {
    if (!last && !active_.empty()) cur_.text += kReset;
    out_.push_back(std::move(cur_));
    cur_ = Line{};
    // The replayed sequences add no width, so placeWord still takes the new line as empty and
    // won't break it again.
    if (!last) cur_.text = active_;
  }

  void placeWord(const std::vector<Unit>& word, int wordWidth, std::size_t spaceStart, std::size_t spaceEnd,
                 int spaceWidth) {
    if (cur_.width + spaceWidth + wordWidth <= width_) {
      if (spaceWidth > 0) append(text_.substr(spaceStart, spaceEnd - spaceStart), spaceWidth);
      for (const Unit& u : word) appendUnit(u);
      return;
    }
    // The spaces before the word go with the break.
    if (cur_.width > 0) breakLine(false);
    for (const Unit& u : word) {
      // The first test avoids an empty line before a cluster wider than the limit. At width 4,
      // abcdefghij gives abcd, efgh and ij. An escape has width 0, so a closing sequence stays on
      // a full line.
      if (cur_.width > 0 && cur_.width + u.width > width_) breakLine(false);
      appendUnit(u);
    }
  }

  int width_;
  std::vector<Line>& out_;
  std::string_view text_;
  Line cur_;
  std::string active_;
};

void appendBorderPiece(std::string& out, std::string_view piece, int times, const std::string& open) {
  if (!open.empty()) out += open;
  for (int i = 0; i < times; ++i) out += piece;
  if (!open.empty()) out += kReset;
}

}  // namespace

std::string Style::Render(std::string_view text) const {
  // 1-2. Lines, wrapped to a fixed width or padded to the widest.
  std::vector<Line> lines;
  int contentWidth = 0;
  if (width_ > 0) {
    // Padding may use up the fixed width: 3 with 2 columns on either side gives -1, raised to 1,
    // so the block ends up 5 columns wide.
    contentWidth = std::max(1, width_ - padding_.left - padding_.right);
    Wrapper wrapper(contentWidth, lines);
    for (std::string_view line : SplitLines(text)) wrapper.Wrap(line);
  } else {
    for (std::string_view line : SplitLines(text)) {
      const int w = DisplayWidth(line);
      lines.push_back(Line{std::string(line), w});
      contentWidth = std::max(contentWidth, w);
    }
  }

  const std::string open = sgrOpen(bold_, italic_, foreground_);
  const std::string borderOpen = sgrOpen(false, false, borderForeground_);
  const int innerWidth = contentWidth + padding_.left + padding_.right;
  const bool border = border_.has_value();

  std::string out;
  out.reserve(text.size() + lines.size() * (innerWidth + 32) + 64);
  bool firstLine = true;
  // Writes the separator before a line, not after it, so the last row gets no newline. A single
  // top margin line only clears firstLine; the next row then writes the newline, which leaves an
  // empty line above.
  auto newLine = [&] {
    if (!firstLine) out += '\n';
    firstLine = false;
  };
  auto beginRow = [&] {
    newLine();
    AppendSpaces(out, margin_.left);
    if (border) appendBorderPiece(out, border_->left, 1, borderOpen);
  };
  auto endRow = [&] {
    if (border) appendBorderPiece(out, border_->right, 1, borderOpen);
    AppendSpaces(out, margin_.right);
  };
  auto blankRow = [&] {
    beginRow();
    AppendSpaces(out, innerWidth);
    endRow();
  };
  auto borderRow = [&](std::string_view left, std::string_view fill, std::string_view right) {
    newLine();
    AppendSpaces(out, margin_.left);
    if (!borderOpen.empty()) out += borderOpen;
    out += left;
    // One fill piece per inner column: 3 columns of content with padding 2 and 2 take 7 pieces,
    // which matches the other rows only if the piece is one column wide.
    for (int i = 0; i < innerWidth; ++i) out += fill;
    out += right;
    if (!borderOpen.empty()) out += kReset;
    AppendSpaces(out, margin_.right);
  };

  // 6. Margin above: empty lines.
  for (int i = 0; i < margin_.top; ++i) newLine();
  // 5. Border top.
  if (border) borderRow(border_->topLeft, border_->top, border_->topRight);
  // 4. Padding above.
  for (int i = 0; i < padding_.top; ++i) blankRow();
  // 3. The styled lines.
  for (const Line& line : lines) {
    beginRow();
    AppendSpaces(out, padding_.left);
    if (!open.empty() && !line.text.empty()) {
      out += open;
      out += line.text;
      out += kReset;
    } else {
      out += line.text;
    }
    AppendSpaces(out, contentWidth - line.width + padding_.right);
    endRow();
  }
  for (int i = 0; i < padding_.bottom; ++i) blankRow();
  if (border) borderRow(border_->bottomLeft, border_->bottom, border_->bottomRight);
  for (int i = 0; i < margin_.bottom; ++i) newLine();
  return out;
}

}  // namespace term
