/*
 * Renders a progress bar as one string of coloured block characters. View clamps the fraction,
 * rounds it to a number of filled cells and asks CellColour for each one's colour, which depends
 * on the cell's position and the width, not on the fraction.
 */
#include "platform/tui/progress_bar.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace tui {

namespace {

constexpr std::string_view kFull = "█";
constexpr std::string_view kEmpty = "░";
constexpr term::Colour kEmptyColour = term::Colour::FromHex("#606060");

void appendCell(std::string& out, std::string_view cell, term::Colour c) {
  fmt::format_to(std::back_inserter(out), "\x1b[38;2;{};{};{}m{}", c.r, c.g, c.b, cell);
}

// The subtraction is done in int, so a channel may fall as well as rise; t within 0..1 keeps the
// result in a byte.
std::uint8_t blend(std::uint8_t a, std::uint8_t b, double t) {
  return static_cast<std::uint8_t>(std::lround(a + (b - a) * t));
}

}  // namespace

ProgressBar::ProgressBar(int width, term::Colour from, term::Colour to)
    : width_(std::max(1, width)), from_(from), to_(to) {}

ProgressBar& ProgressBar::ShowPercentage(bool on) {
  percentage_ = on;
  return *this;
}

term::Colour ProgressBar::CellColour(int i) const {
  // A single cell has no last cell to blend towards, so it takes from_ and the division by zero is
  // avoided.
  const double t = width_ > 1 ? static_cast<double>(std::clamp(i, 0, width_ - 1)) / (width_ - 1) : 0.0;
  return {blend(from_.r, to_.r, t), blend(from_.g, to_.g, t), blend(from_.b, to_.b, t)};
}

std::string ProgressBar::View(double fraction) const {
  if (!(fraction >= 0)) fraction = 0;  // NaN too
  fraction = std::min(fraction, 1.0);
  const int filled = static_cast<int>(std::lround(fraction * width_));
  std::string out;
  out.reserve(static_cast<std::size_t>(width_) * 24);
  for (int i = 0; i < filled; ++i) appendCell(out, kFull, CellColour(i));
  if (filled < width_) {
    // One colour sequence serves the whole empty run.
    appendCell(out, kEmpty, kEmptyColour);
    for (int i = filled + 1; i < width_; ++i) out += kEmpty;
  }
  out += "\x1b[0m";
  if (percentage_) fmt::format_to(std::back_inserter(out), " {:3.0f}%", fraction * 100);
  return out;
}

}  // namespace tui
