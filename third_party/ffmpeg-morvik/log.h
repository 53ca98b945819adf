// FFmpeg's log messages handed to a function of the program. SetLogHandler sets
// the handler; InstallLogCallback makes the binding's callback FFmpeg's log
// callback, after which FFmpeg prints nothing itself: a message at or below
// FFmpeg's log level reaches the handler, or nobody when none is set.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "third_party/ffmpeg-morvik/structs.gen.h"

namespace morvik {

// The context that a log message was issued for (absent for none). By FFmpeg's
// rule such a context starts with a pointer to its AVClass.
class LogCtx {
 public:
  void* ptr = nullptr;
  LogCtx() = default;
  explicit LogCtx(void* p) : ptr(p) {}
  explicit operator bool() const { return ptr != nullptr; }
  void* RawPtr() const { return ptr; }
  // The context's class; absent for an absent context or one without a class.
  AVClass Class() const;
};

// Takes the message's context, its level (flag bits removed; AV_LOG_QUIET is -8)
// and FFmpeg's formatted text as it is, its line end included. Runs on the thread
// that logs, which may be any of FFmpeg's.
using LogHandler = std::function<void(LogCtx ctx, std::int64_t level, std::string text)>;

// Replaces the handler for every thread at once; an empty handler drops every
// message from then on. A message that is being handled when the handler is
// replaced finishes with the old one. Gives the handler replaced (empty when
// none was set), so that a caller can put it back.
LogHandler SetLogHandler(LogHandler handler);

// av_log_set_callback with the binding's callback. It stays installed: the binding
// has no step that removes it.
void InstallLogCallback();

}  // namespace morvik
