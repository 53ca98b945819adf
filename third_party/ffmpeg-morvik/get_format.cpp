// The get_format registry, the qzbGetFormat entry point and the two members of
// AVCodecContext that register and remove a chooser.
#include "third_party/ffmpeg-morvik/get_format.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

#include "third_party/ffmpeg-morvik/helpers.h"
#include "third_party/ffmpeg-morvik/structs.gen.h"

namespace morvik {
namespace {

struct getFormatReg {
  AVCodecContext ctx;
  GetFormatFunc fn;
};

// Keyed by the codec context's native address. An entry outlives a context that
// is released without ClearGetFormat; it is only reached again through a context
// at the same address whose get_format is the binding's, which takes a new
// SetGetFormat, and that replaces it.
struct Registry {
  std::shared_mutex mu;
  std::unordered_map<const void*, std::shared_ptr<const getFormatReg>> entries;
};

Registry& registry() {
  static Registry* const r = new Registry;
  return *r;
}

std::shared_ptr<const getFormatReg> lookup(const void* ctx) {
  Registry& r = registry();
  std::shared_lock lock(r.mu);
  auto it = r.entries.find(ctx);
  if (it == r.entries.end()) return nullptr;
  return it->second;
}

// FFmpeg's list as 32-bit values: a value is never read through the C
// enumeration type, whose range in C++ is narrower than its storage.
std::int32_t formatAt(const enum ::AVPixelFormat* list, std::size_t i) {
  std::int32_t v;
  std::memcpy(&v, list + i, sizeof v);
  return v;
}

enum ::AVPixelFormat toNative(std::int32_t v) {
  enum ::AVPixelFormat f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

constexpr std::int32_t kNone = -1;  // AV_PIX_FMT_NONE

}  // namespace

void AVCodecContext::SetGetFormat(GetFormatFunc fn) const {
  if (ptr == nullptr || !fn) return;
  auto entry = std::make_shared<const getFormatReg>(getFormatReg{*this, std::move(fn)});
  {
    Registry& r = registry();
    std::shared_ptr<const getFormatReg> replaced;  // released after the lock
    std::unique_lock lock(r.mu);
    auto& slot = r.entries[ptr];
    replaced = std::exchange(slot, std::move(entry));
  }
  qzb_set_get_format(ptr);
}

void AVCodecContext::ClearGetFormat() const {
  if (ptr == nullptr) return;
  {
    Registry& r = registry();
    std::shared_ptr<const getFormatReg> removed;  // released after the lock
    std::unique_lock lock(r.mu);
    auto it = r.entries.find(ptr);
    if (it != r.entries.end()) {
      removed = std::move(it->second);
      r.entries.erase(it);
    }
  }
  qzb_clear_get_format(ptr);
}

}  // namespace morvik

extern "C" enum AVPixelFormat qzbGetFormat(struct AVCodecContext* ctx, const enum AVPixelFormat* fmt) {
  using morvik::formatAt;
  const std::int32_t first = fmt == nullptr ? morvik::kNone : formatAt(fmt, 0);
  auto reg = morvik::lookup(ctx);
  if (reg == nullptr || !reg->fn) return morvik::toNative(first);
  try {
    std::vector<morvik::AVPixelFormat> formats;
    for (std::size_t i = 0; fmt != nullptr && formatAt(fmt, i) != morvik::kNone; ++i) {
      formats.push_back(static_cast<morvik::AVPixelFormat>(formatAt(fmt, i)));
    }
    return morvik::toNative(static_cast<std::int32_t>(reg->fn(reg->ctx, std::move(formats))));
  } catch (...) {
    // FFmpeg's frames cannot carry a C++ exception; no format fails the decode.
    return morvik::toNative(morvik::kNone);
  }
}
