// A progress bar: a row of cells, filled from the left for a fraction, each
// filled cell coloured along a two-colour gradient.
#pragma once

#include <string>

#include "platform/term/colour.h"

namespace tui {

class ProgressBar {
 public:
  // width: cells (at least 1). The gradient runs from `from` at the first cell
  // to `to` at the last, blended per cell in RGB; a cell keeps its colour as
  // the bar fills.
  ProgressBar(int width, term::Colour from, term::Colour to);

  // Without it the bar is followed by its own percentage (" 42%").
  ProgressBar& ShowPercentage(bool on);

  int Width() const { return width_; }

  // The bar for fraction (clamped to 0..1; the filled cells are the fraction
  // of the width rounded to the nearest cell), with 24-bit SGR colours.
  std::string View(double fraction) const;

  // The colour of cell i (0-based) of the gradient.
  term::Colour CellColour(int i) const;

 private:
  int width_;
  term::Colour from_;
  term::Colour to_;
  bool percentage_ = true;
};

}  // namespace tui
