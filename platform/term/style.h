// Text styles: bold, italic, a foreground colour, margins, padding, a border
// and a fixed width, rendered to text with SGR escape sequences in 24-bit colour.
// A Writer (writer.h) adapts those sequences to the colour profile of its stream.
//
// A Style is a small literal value: styles can be constexpr constants, copied
// freely, and each setter gives a modified copy:
//
//   constexpr term::Style kBox =
//       term::Style().Border(term::RoundedBorder).Padding(1, 2).MarginTop(1);
//
// Rendering lays out a block, from the inside out:
//   1. the text is split into lines at "\n";
//   2. with a fixed width, lines longer than the content width are wrapped at
//      spaces (a word longer than the content width is broken hard), and every
//      line is padded with spaces to the content width; without one, every line
//      is padded to the widest line, so the block is a rectangle;
//   3. bold, italic and the foreground colour are applied to each line's text
//      (not to the padding spaces), so a styled block survives line-wise joins;
//   4. padding adds spaces left and right and lines of spaces above and below;
//   5. the border is drawn around the padded block, in its own colour;
//   6. margins add spaces left and right of every line, and empty lines above
//      and below (a margin line holds no spaces).
//
// The fixed width counts the content and the padding, not the border and not
// the margins: the content width is Width - left padding - right padding (at
// least 1), and a bordered block is Width + 2 columns wide on every line.
//
// Escape sequences already in the text take no columns and are never split;
// an SGR state that is open where a line is wrapped is closed at the end of the
// line and opened again at the start of the next one, so borders stay unstyled.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/term/colour.h"

namespace term {

// The characters of a border, each one column wide.
struct BorderSet {
  std::string_view top, bottom, left, right;
  std::string_view topLeft, topRight, bottomLeft, bottomRight;
};

inline constexpr BorderSet RoundedBorder{"─", "─", "│", "│", "╭", "╮", "╰", "╯"};
inline constexpr BorderSet NormalBorder{"─", "─", "│", "│", "┌", "┐", "└", "┘"};

// Space on the four sides of a block, in lines (top, bottom) and columns.
struct Sides {
  int top = 0;
  int right = 0;
  int bottom = 0;
  int left = 0;
  friend constexpr bool operator==(const Sides&, const Sides&) = default;
};

class Style {
  // The helpers come before the setters that use them: clang evaluates a
  // constexpr Style at its definition and needs the template's body by then.
  template <class F>
  constexpr Style with(F&& change) const {
    Style copy = *this;
    change(copy);
    return copy;
  }
  static constexpr int nonNegative(int n) { return n < 0 ? 0 : n; }
  static constexpr Sides sides(int top, int right, int bottom, int left) {
    return Sides{nonNegative(top), nonNegative(right), nonNegative(bottom), nonNegative(left)};
  }

 public:
  constexpr Style() = default;

  constexpr Style Bold(bool on = true) const {
    return with([&](Style& s) { s.bold_ = on; });
  }
  constexpr Style Italic(bool on = true) const {
    return with([&](Style& s) { s.italic_ = on; });
  }
  constexpr Style Foreground(Colour c) const {
    return with([&](Style& s) { s.foreground_ = c; });
  }

  // Margins and padding take one value (all sides), two (vertical, horizontal)
  // or four (top, right, bottom, left), or one side at a time. Negative values count as 0.
  constexpr Style Margin(int all) const { return Margin(all, all, all, all); }
  constexpr Style Margin(int vertical, int horizontal) const {
    return Margin(vertical, horizontal, vertical, horizontal);
  }
  constexpr Style Margin(int top, int right, int bottom, int left) const {
    return with([&](Style& s) { s.margin_ = sides(top, right, bottom, left); });
  }
  constexpr Style MarginTop(int n) const {
    return with([&](Style& s) { s.margin_.top = nonNegative(n); });
  }
  constexpr Style MarginRight(int n) const {
    return with([&](Style& s) { s.margin_.right = nonNegative(n); });
  }
  constexpr Style MarginBottom(int n) const {
    return with([&](Style& s) { s.margin_.bottom = nonNegative(n); });
  }
  constexpr Style MarginLeft(int n) const {
    return with([&](Style& s) { s.margin_.left = nonNegative(n); });
  }

  constexpr Style Padding(int all) const { return Padding(all, all, all, all); }
  constexpr Style Padding(int vertical, int horizontal) const {
    return Padding(vertical, horizontal, vertical, horizontal);
  }
  constexpr Style Padding(int top, int right, int bottom, int left) const {
    return with([&](Style& s) { s.padding_ = sides(top, right, bottom, left); });
  }
  constexpr Style PaddingTop(int n) const {
    return with([&](Style& s) { s.padding_.top = nonNegative(n); });
  }
  constexpr Style PaddingRight(int n) const {
    return with([&](Style& s) { s.padding_.right = nonNegative(n); });
  }
  constexpr Style PaddingBottom(int n) const {
    return with([&](Style& s) { s.padding_.bottom = nonNegative(n); });
  }
  constexpr Style PaddingLeft(int n) const {
    return with([&](Style& s) { s.padding_.left = nonNegative(n); });
  }

  // A border on all four sides with the given characters.
  constexpr Style Border(const BorderSet& set) const {
    return with([&](Style& s) { s.border_ = set; });
  }
  constexpr Style BorderForeground(Colour c) const {
    return with([&](Style& s) { s.borderForeground_ = c; });
  }

  // A fixed width in columns, content and padding (see the top of this file);
  // 0 removes it.
  constexpr Style Width(int columns) const {
    return with([&](Style& s) { s.width_ = nonNegative(columns); });
  }

  constexpr bool IsBold() const { return bold_; }
  constexpr bool IsItalic() const { return italic_; }
  constexpr std::optional<Colour> GetForeground() const { return foreground_; }
  constexpr Sides GetMargin() const { return margin_; }
  constexpr Sides GetPadding() const { return padding_; }
  constexpr std::optional<BorderSet> GetBorder() const { return border_; }
  constexpr std::optional<Colour> GetBorderForeground() const { return borderForeground_; }
  constexpr int GetWidth() const { return width_; }

  // The text laid out and styled as described at the top of this file. Lines
  // are joined with "\n"; there is no newline after the last one.
  std::string Render(std::string_view text) const;

 private:
  bool bold_ = false;
  bool italic_ = false;
  std::optional<Colour> foreground_;
  Sides margin_;
  Sides padding_;
  std::optional<BorderSet> border_;
  std::optional<Colour> borderForeground_;
  int width_ = 0;
};

}  // namespace term
