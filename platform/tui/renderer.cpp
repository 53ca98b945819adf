#include "platform/tui/renderer_internal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "platform/term/width.h"

namespace tui {

namespace {

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";

}  // namespace

namespace {

int lineRows(std::string_view line, int cols) {
  const int w = term::DisplayWidth(line);
  return (cols <= 0 || w == 0) ? 1 : (w + cols - 1) / cols;
}

}  // namespace

int RowsOf(std::string_view text, int cols) {
  int rows = 0;
  for (;;) {
    const std::size_t nl = text.find('\n');
    rows += lineRows(text.substr(0, nl), cols);
    if (nl == std::string_view::npos) return rows;
    text.remove_prefix(nl + 1);
  }
}

std::string_view FitRows(std::string_view text, int cols, int rows) {
  if (rows <= 0) return text;
  std::size_t kept = text.size();  // start of the lines kept so far
  std::size_t end = text.size();   // end of the line looked at
  int used = 0;
  for (;;) {
    const std::size_t nl = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
    const std::size_t begin = nl == std::string_view::npos ? 0 : nl + 1;
    const int r = lineRows(text.substr(begin, end - begin), cols);
    if (used > 0 && used + r > rows) return text.substr(kept);
    used += r;
    kept = begin;
    if (nl == std::string_view::npos) return text;
    end = nl;
  }
}

std::string RepaintBytes(int prevRows, std::string_view view, int cols) {
  std::string out;
  if (prevRows > 0) {
    out += '\r';
    if (prevRows > 1) out += fmt::format("\x1b[{}A", prevRows - 1);
  }
  // Each line is written over the old one and the rest of its last row
  // erased; a line that fills its rows exactly has no rest, and erasing there
  // (the cursor waiting at the last column) would take its last character.
  int rows = 0;
  for (;;) {
    const std::size_t nl = view.find('\n');
    const std::string_view line = view.substr(0, nl);
    out += line;
    const int w = term::DisplayWidth(line);
    if (cols <= 0 || w == 0 || w % cols != 0) out += "\x1b[K";
    rows += lineRows(line, cols);
    if (nl == std::string_view::npos) break;
    out += '\n';
    view.remove_prefix(nl + 1);
  }
  // Rows of a taller old frame below the new one. (Never a clear from the
  // screen's first cell, which some terminals keep as scrolled-off history.)
  if (prevRows > rows) out += "\x1b[J";
  return out;
}

void Renderer::SetSize(int cols, int rows) {
  cols_ = cols;
  height_ = rows;
  if (painted_) rows_ = RowsOf(last_, cols_);
}

errors::Error Renderer::Paint(std::string_view view, bool force) {
  view = FitRows(view, cols_, height_);
  if (painted_ && !force && view == last_) return {};
  std::string bytes;
  if (!hidden_) bytes += kHideCursor;
  bytes += RepaintBytes(painted_ ? rows_ : 0, view, cols_);
  // The state follows what was sent even when the write fails part way: the
  // next frame erases from the same place.
  hidden_ = true;
  painted_ = true;
  last_.assign(view);
  rows_ = RowsOf(last_, cols_);
  return WriteAll(fd_, bytes);
}

errors::Error Renderer::Finish(std::string_view view, bool drawView) {
  std::string bytes;
  view = FitRows(view, cols_, height_);
  if (drawView && (!painted_ || view != last_)) {
    bytes += RepaintBytes(painted_ ? rows_ : 0, view, cols_);
    last_.assign(view);
    painted_ = true;
  }
  if (painted_) bytes += '\n';
  if (hidden_) bytes += kShowCursor;
  hidden_ = false;
  painted_ = false;
  rows_ = 0;
  if (bytes.empty()) return {};
  return WriteAll(fd_, bytes);
}

errors::Error WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return errors::New(fmt::format("write to terminal: {}", std::strerror(errno)));
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

TermSize TerminalSize(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return {};
  return {ws.ws_col, ws.ws_row};
}

}  // namespace tui
