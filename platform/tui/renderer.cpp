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

int RowsOf(std::string_view text, int cols) {
  int rows = 0;
  for (;;) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    const int w = term::DisplayWidth(line);
    rows += (cols <= 0 || w == 0) ? 1 : (w + cols - 1) / cols;
    if (nl == std::string_view::npos) return rows;
    text.remove_prefix(nl + 1);
  }
}

std::string RepaintBytes(int prevRows, std::string_view view) {
  std::string out;
  if (prevRows > 0) {
    out += '\r';
    if (prevRows > 1) out += fmt::format("\x1b[{}A", prevRows - 1);
    out += "\x1b[J";
  }
  out += view;
  return out;
}

void Renderer::SetColumns(int cols) {
  cols_ = cols;
  if (painted_) rows_ = RowsOf(last_, cols_);
}

errors::Error Renderer::Paint(std::string_view view, bool force) {
  if (painted_ && !force && view == last_) return {};
  std::string bytes;
  if (!hidden_) bytes += kHideCursor;
  bytes += RepaintBytes(painted_ ? rows_ : 0, view);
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
  if (drawView && (!painted_ || view != last_)) {
    bytes += RepaintBytes(painted_ ? rows_ : 0, view);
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

int TerminalColumns(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

}  // namespace tui
