#include "internal/encoder/log_capture.h"

#include <fmt/format.h>

#include <cstdarg>
#include <deque>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/controls.h"
#include "third_party/ffmpeg-morvik/morvik.h"

namespace encoder {

namespace {

// av_log_format_line2 takes a va_list: one from a call with "%s" and the text
// formats the text as FFmpeg's own printer would, with its "[name @ 0x…] "
// prefix at the start of a line.
int formatLine(void* ctx, int level, char* line, int size, int* printPrefix, const char* fmt, ...) {
  std::va_list args;
  va_start(args, fmt);
  const int n = av_log_format_line2(ctx, level, fmt, args, line, size, printPrefix);
  va_end(args);
  return n;
}

}  // namespace

// Shared with the handler, which may still run a message on another thread
// after the capture has ended.
struct LogCapture::State {
  std::mutex mu;
  int printPrefix = 1;  // the next text starts a line
  std::string partial;  // a line not yet ended
  std::deque<std::string> lines;
  std::size_t dropped = 0;
  morvik::LogHandler previous;

  void Add(void* ctx, int level, const std::string& text) {
    std::lock_guard lock(mu);
    const int prefixBefore = printPrefix;
    std::vector<char> line(1024);
    int n =
        formatLine(ctx, level, line.data(), static_cast<int>(line.size()), &printPrefix, "%s", text.c_str());
    if (n < 0) return;
    if (static_cast<std::size_t>(n) >= line.size()) {
      line.resize(static_cast<std::size_t>(n) + 1);
      printPrefix = prefixBefore;
      n = formatLine(ctx, level, line.data(), static_cast<int>(line.size()), &printPrefix, "%s",
                     text.c_str());
      if (n < 0) return;
    }
    std::string_view formatted(line.data(), std::min(static_cast<std::size_t>(n), line.size() - 1));
    for (std::size_t nl; (nl = formatted.find('\n')) != std::string_view::npos;) {
      partial.append(formatted.substr(0, nl));
      Keep(std::exchange(partial, {}));
      formatted.remove_prefix(nl + 1);
    }
    partial.append(formatted);
  }

  void Keep(std::string line) {
    lines.push_back(std::move(line));
    if (lines.size() > kMaxLines) {
      lines.pop_front();
      ++dropped;
    }
  }
};

LogCapture::LogCapture() : state_(std::make_shared<State>()), active_(true) {
  state_->previous =
      morvik::SetLogHandler([state = state_](morvik::LogCtx ctx, std::int64_t level, std::string text) {
        state->Add(ctx.RawPtr(), static_cast<int>(level), text);
      });
  morvik::InstallLogCallback();
}

LogCapture::~LogCapture() { static_cast<void>(Finish()); }

std::string LogCapture::Finish() {
  if (!active_) return {};
  active_ = false;
  // FFmpeg cannot say which callback it had: the program installs none but
  // this one, so FFmpeg's own printer is what comes back.
  av_log_set_callback(av_log_default_callback);
  morvik::SetLogHandler(std::move(state_->previous));

  std::lock_guard lock(state_->mu);
  if (!state_->partial.empty()) state_->Keep(std::exchange(state_->partial, {}));
  std::string out;
  if (state_->dropped > 0) {
    out += fmt::format("… {} earlier FFmpeg {} dropped\n", state_->dropped,
                       state_->dropped == 1 ? "message" : "messages");
  }
  for (const std::string& line : state_->lines) {
    out += text::EscapeControls(line);
    out += '\n';
  }
  state_->lines.clear();
  state_->dropped = 0;
  return out;
}

}  // namespace encoder
