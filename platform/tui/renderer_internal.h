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

// The bytes that replace a frame taking prevRows rows (0: nothing drawn yet),
// with the cursor at the end of its last line, by view: back to the frame's
// first column, erase to the end of the screen, draw the view.
std::string RepaintBytes(int prevRows, std::string_view view);

class Renderer {
 public:
  explicit Renderer(int fd) : fd_(fd) {}

  // The terminal's width in columns (0: unknown). The frame on screen is
  // counted again at the new width, since the terminal reflows its lines.
  void SetColumns(int cols);
  int Columns() const { return cols_; }

  // Draws view when it differs from the frame on screen, or always when
  // force is set, in one write; the first frame also hides the cursor.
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
  int rows_ = 0;  // rows of the frame on screen
  bool hidden_ = false;
  bool painted_ = false;
  std::string last_;
};

// Writes all of data to fd, retrying interrupted and partial writes.
errors::Error WriteAll(int fd, std::string_view data);

// The columns of the terminal behind fd, or 0 when it is not one.
int TerminalColumns(int fd);

}  // namespace tui
