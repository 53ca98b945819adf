// The log handler, the qzbLogCallback entry point and LogCtx.
#include "third_party/ffmpeg-morvik/log.h"

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "third_party/ffmpeg-morvik/helpers.h"

namespace morvik {
namespace {

// One process-wide handler, shared, so that replacing it while another thread
// runs it is safe: each message takes a reference under the read lock and calls
// the handler after releasing it. (A lock rather than std::atomic<shared_ptr>,
// which ThreadSanitizer reports as racy in this libstdc++.)
struct Handler {
  std::shared_mutex mu;
  std::shared_ptr<const LogHandler> fn;
};

// Never destroyed: FFmpeg may log from a static destructor.
Handler& handler() {
  static Handler* const h = new Handler;
  return *h;
}

std::shared_ptr<const LogHandler> current() {
  Handler& h = handler();
  std::shared_lock lock(h.mu);
  return h.fn;
}

}  // namespace

AVClass LogCtx::Class() const {
  if (ptr == nullptr) return {};
  return AVClass(const_cast<::AVClass*>(*static_cast<const ::AVClass* const*>(ptr)));
}

LogHandler SetLogHandler(LogHandler fn) {
  std::shared_ptr<const LogHandler> next;
  if (fn) next = std::make_shared<const LogHandler>(std::move(fn));
  Handler& h = handler();
  {
    std::unique_lock lock(h.mu);
    h.fn.swap(next);
  }
  // next now holds the old handler; a copy is given back, and the shared one
  // goes when the last message still running it finishes.
  return next ? *next : LogHandler();
}

void InstallLogCallback() { qzb_set_log_callback(); }

}  // namespace morvik

extern "C" void qzbLogCallback(void* ctx, int64_t level, char* text) {
  const auto h = morvik::current();
  if (h == nullptr) return;
  try {
    (*h)(morvik::LogCtx(ctx), level, text == nullptr ? std::string() : std::string(text));
  } catch (...) {
    // FFmpeg's frames cannot carry a C++ exception; the message is lost.
  }
}
