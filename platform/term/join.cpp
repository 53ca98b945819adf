/*
 * Lays out blocks of text side by side or stacked, filling with spaces so that the columns line
 * up. Both joins first measure every block into lines and display widths, then append row by row
 * to a single string. The measured lines are views into the caller's texts, which must stay alive
 * until the join returns.
 */
#include "platform/term/join.h"

#include <algorithm>
#include <vector>

#include "platform/term/lines_internal.h"
#include "platform/term/width.h"

namespace term {

namespace {

// widths[i] belongs to lines[i], and width is the largest of them, so width - widths[i] is never
// negative.
struct Block {
  std::vector<std::string_view> lines;
  std::vector<int> widths;
  int width = 0;
};

Block measure(std::string_view text) {
  Block b;
  b.lines = SplitLines(text);
  b.widths.reserve(b.lines.size());
  for (std::string_view line : b.lines) {
    const int w = DisplayWidth(line);
    b.widths.push_back(w);
    b.width = std::max(b.width, w);
  }
  return b;
}

}  // namespace

std::string JoinHorizontal(VerticalAlign align, std::span<const std::string_view> blocks) {
  std::vector<Block> measured;
  measured.reserve(blocks.size());
  std::size_t height = 0;
  std::size_t bytes = 0;
  for (std::string_view text : blocks) {
    measured.push_back(measure(text));
    height = std::max(height, measured.back().lines.size());
    bytes += text.size();
  }
  std::string out;
  // An estimate, with 16 bytes a row for padding and newline; a larger result just makes the
  // string grow.
  out.reserve(bytes + height * 16);
  for (std::size_t row = 0; row < height; ++row) {
    if (row > 0) out += '\n';
    for (const Block& b : measured) {
      const std::size_t missing = height - b.lines.size();
      std::size_t above = 0;
      // Rounds down: one line beside four has missing = 3 and above = 1, which leaves two lines
      // below.
      if (align == VerticalAlign::Center) above = missing / 2;
      if (align == VerticalAlign::Bottom) above = missing;
      // A row outside the block still gets its full width, or the blocks to its right would slide
      // left.
      if (row < above || row >= above + b.lines.size()) {
        AppendSpaces(out, b.width);
        continue;
      }
      const std::size_t i = row - above;
      out += b.lines[i];
      AppendSpaces(out, b.width - b.widths[i]);
    }
  }
  return out;
}

std::string JoinHorizontal(VerticalAlign align, std::initializer_list<std::string_view> blocks) {
  return JoinHorizontal(align, std::span<const std::string_view>(blocks.begin(), blocks.size()));
}

std::string JoinVertical(std::span<const std::string_view> blocks) {
  std::vector<Block> measured;
  measured.reserve(blocks.size());
  int width = 0;
  std::size_t bytes = 0;
  for (std::string_view text : blocks) {
    measured.push_back(measure(text));
    width = std::max(width, measured.back().width);
    bytes += text.size() + 1;
  }
  std::string out;
  out.reserve(bytes);
  // The newline goes between blocks as well as between lines, so testing i > 0 would not do.
  bool first = true;
  for (const Block& b : measured) {
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
      if (!first) out += '\n';
      first = false;
      out += b.lines[i];
      AppendSpaces(out, width - b.widths[i]);
    }
  }
  return out;
}

std::string JoinVertical(std::initializer_list<std::string_view> blocks) {
  return JoinVertical(std::span<const std::string_view>(blocks.begin(), blocks.size()));
}

}  // namespace term
