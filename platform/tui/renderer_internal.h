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
// than the terminal would scroll its own first row off the screen.
std::string_view FitRows(std::string_view text, int cols, int rows);

// Between frames the cursor waits at the first column of the frame's first
// row. A terminal that reflows its lines on a resize keeps the cursor on its
// cell, so the next frame starts there and erases everything below whatever
// the old frame became, with no count of rows that depends on the width: a
// frame drawn just before a resize and reflowed, or drawn just after it at the
// new width, is erased all the same. A terminal that does not reflow keeps the
// cursor in place too.

// The bytes that draw view over the frame on screen from its first row, in a
// terminal cols wide: room made below first (a frame drawn at the bottom
// scrolls the screen before it is drawn, not while), each line written over
// the old one with the rest of its row erased, everything below the last line
// erased, and the cursor back at the first row.
std::string PaintBytes(std::string_view view, int cols);

// The bytes that draw view for the last time from the frame's first row and
// leave the cursor at the start of the row below it.
std::string FinishBytes(std::string_view view, int cols);

class Renderer {
 public:
  explicit Renderer(int fd) : fd_(fd) {}

  // The terminal's size in columns and rows (0: unknown), for the frames
  // drawn from now on.
  void SetSize(int cols, int rows);

  // Draws view (its last lines, as many as fit in the terminal's rows) when
  // it differs from the frame on screen, or always when force is set, in one
  // write; the first frame also hides the cursor.
  errors::Error Paint(std::string_view view, bool force = false);

  // Ends the display: the last view drawn (when drawView is set; else the
  // frame on screen again), the cursor on the row below it and shown again;
  // one write. Writes nothing when nothing was or is to be drawn.
  errors::Error Finish(std::string_view view, bool drawView = true);

  // True while the renderer has hidden the cursor.
  bool CursorHidden() const { return hidden_; }

 private:
  int fd_;
  int cols_ = 0;
  int height_ = 0;  // the terminal's rows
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
