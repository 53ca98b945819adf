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

namespace {

constexpr std::string_view kSaveCursor = "\0337";     // DECSC
constexpr std::string_view kRestoreCursor = "\0338";  // DECRC
constexpr std::string_view kEraseLine = "\x1b[K";
constexpr std::string_view kEraseBelow = "\x1b[J";

// view's lines from the cursor at the first column of the frame's first row:
// each line over the old one with the rest of its last row erased (a line
// that fills its rows exactly has no rest, and erasing there, the cursor
// waiting at the last column, would take its last character), and everything
// from the last line down erased before it is written.
void appendLines(std::string& out, std::string_view view, int cols) {
  for (;;) {
    const std::size_t nl = view.find('\n');
    const std::string_view line = view.substr(0, nl);
    if (nl == std::string_view::npos) {
      out += kEraseBelow;
      out += line;
      return;
    }
    out += line;
    const int w = term::DisplayWidth(line);
    if (cols <= 0 || w == 0 || w % cols != 0) out += kEraseLine;
    out += '\n';
    view.remove_prefix(nl + 1);
  }
}

}  // namespace

std::string PaintBytes(std::string_view view, int cols) {
  std::string out = "\r";
  // The rows the frame takes, made first: drawn at the bottom of the screen
  // it would scroll it, and the cursor saved at its first row would no longer
  // be there.
  const int rows = RowsOf(view, cols);
  if (rows > 1) {
    out.append(static_cast<std::size_t>(rows - 1), '\n');
    out += fmt::format("\x1b[{}A", rows - 1);
  }
  out += kSaveCursor;
  appendLines(out, view, cols);
  out += kRestoreCursor;
  return out;
}

std::string FinishBytes(std::string_view view, int cols) {
  std::string out = "\r";
  appendLines(out, view, cols);
  out += '\n';
  return out;
}

void Renderer::SetSize(int cols, int rows) {
  cols_ = cols;
  height_ = rows;
}

errors::Error Renderer::Paint(std::string_view view, bool force) {
  view = FitRows(view, cols_, height_);
  if (painted_ && !force && view == last_) return {};
  std::string bytes;
  if (!hidden_) bytes += kHideCursor;
  bytes += PaintBytes(view, cols_);
  // The state follows what was sent even when the write fails part way.
  hidden_ = true;
  painted_ = true;
  last_.assign(view);
  return WriteAll(fd_, bytes);
}

errors::Error Renderer::Finish(std::string_view view, bool drawView) {
  std::string bytes;
  // Drawn again even when unchanged: that takes the cursor from the frame's
  // first row to below its last, however the terminal wraps it now.
  if (drawView) {
    bytes += FinishBytes(FitRows(view, cols_, height_), cols_);
  } else if (painted_) {
    bytes += FinishBytes(last_, cols_);
  }
  if (hidden_) bytes += kShowCursor;
  hidden_ = false;
  painted_ = false;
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
