// The inline renderer of the event loop: draws a view in the normal screen and
// repaints it in place. Used by the loop; its parts are exposed here for tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/errors/error.h"

namespace tui {

// Terminal rows that text takes in a terminal cols columns wide: each line
// (separated by "\n") of display width w takes ceil(w / cols) rows, an empty
// line one. cols <= 0 means unknown: one row a line.
int RowsOf(std::string_view text, int cols);

// The end of text that fits in rows terminal rows (0: unknown, all of it):
// whole lines from the last one up, at least the last line. A frame taller
// than the terminal could not be reached again by moving the cursor up.
std::string_view FitRows(std::string_view text, int cols, int rows);

// The bytes that replace a frame taking prevRows rows (0: nothing drawn yet),
// with the cursor at the end of its last line, by view in a terminal cols
// wide: back to the frame's first column, each line written over the old one
// with the rest of its row erased, and the rows of a taller old frame below
// erased.
std::string RepaintBytes(int prevRows, std::string_view view, int cols);

class Renderer {
 public:
  explicit Renderer(int fd) : fd_(fd) {}

  // The terminal's size in columns and rows (0: unknown). The frame on
  // screen is counted again at the new width, since the terminal reflows its
  // lines.
  void SetSize(int cols, int rows);

  // Draws view (its last lines, as many as fit in the terminal's rows) when
  // it differs from the frame on screen, or always when force is set, in one
  // write; the first frame also hides the cursor.
  errors::Error Paint(std::string_view view, bool force = false);

  // Ends the display: the last view when drawView is set and it differs from
  // the screen, a newline after the frame, the cursor shown again; one write.
  // Writes nothing when nothing was or is to be drawn.
  errors::Error Finish(std::string_view view, bool drawView = true);

  // True while the renderer has hidden the cursor.
  bool CursorHidden() const { return hidden_; }

 private:
  int fd_;
  int cols_ = 0;
  int height_ = 0;  // the terminal's rows
  int rows_ = 0;    // rows of the frame on screen
  bool hidden_ = false;
  bool painted_ = false;
  std::string last_;
};

// Writes all of data to fd, retrying interrupted and partial writes.
errors::Error WriteAll(int fd, std::string_view data);

// The size of the terminal behind fd; zeros when it is not one.
struct TermSize {
  int Cols = 0;
  int Rows = 0;
};
TermSize TerminalSize(int fd);

}  // namespace tui
