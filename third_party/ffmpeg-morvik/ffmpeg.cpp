#include "third_party/ffmpeg-morvik/ffmpeg.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

extern "C" {
#include <libavutil/mem.h>
}

#include "platform/scope/scope_exit.h"
#include "third_party/ffmpeg-morvik/functions.gen.h"
#include "third_party/ffmpeg-morvik/helpers.h"

namespace morvik {
namespace {

constexpr std::size_t kErrorTextSize = 64;

[[noreturn]] void outOfMemory(std::size_t n) {
  std::fprintf(stderr, "fatal: cannot allocate %zu bytes for a native text\n", n);
  std::abort();
}

// Heterogeneous lookup, so that a hit needs no std::string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct GlobalTexts {
  std::shared_mutex mu;
  std::unordered_map<std::string, CStr, TextHash, std::equal_to<>> texts;
};

// Made on first use (thread-safe initialisation of a local static), so no
// operation of the layer can run before it exists; never destroyed, so it also
// outlives every static destructor that might still ask for a text.
GlobalTexts& globalTexts() {
  static GlobalTexts* const g = new GlobalTexts;
  return *g;
}

}  // namespace

// ---------------------------------------------------------------------------
// AVError

std::string AVError::Error() const {
  CStr buf = AllocCStr(kErrorTextSize);
  scope::ScopeExit release([&] { buf.Free(); });
  // The status is of no use: FFmpeg writes a generic text for a code it does not know.
  (void)AVStrerror(Code, buf, kErrorTextSize);
  return fmt::format("averror {}: {}", Code, buf.String());
}

bool AVError::Is(const errors::Error& target) const { return target && Matches(*target.Get()); }

bool AVError::Matches(const errors::Detail& target) const {
  auto* other = dynamic_cast<const AVError*>(&target);
  return other != nullptr && other->Code == Code;
}

errors::Error MakeAVError(std::int64_t code) { return errors::Error(std::make_shared<const AVError>(code)); }

errors::Error WrapErr(std::int64_t code) {
  if (code >= 0) return errors::Error();
  return MakeAVError(code);
}

// ---------------------------------------------------------------------------
// AVRational

std::string AVRational::String() const {
  if (value.den == 0) return fmt::format("{}/0 (undefined)", value.num);
  // In 64 bits, so that INT_MIN / -1 cannot overflow; C++ division truncates toward zero.
  const std::int64_t quotient = std::int64_t{value.num} / std::int64_t{value.den};
  return fmt::format("{}/{} ({})", value.num, value.den, quotient);
}

AVRational AVTimeBaseQ() {
  static const AVRational q(morvik_time_base_q());
  return q;
}

// ---------------------------------------------------------------------------
// CStr

CStr CStr::Dup() const { return AVStrdup(*this); }

void CStr::Free() {
  if (dontFree) return;
  if (avFree) {
    av_free(ptr);
  } else {
    std::free(ptr);
  }
  ptr = nullptr;
}

std::string CStr::String() const { return ptr ? std::string(ptr) : std::string(); }

CStr ToCStr(std::string_view text) {
  auto* p = static_cast<char*>(std::malloc(text.size() + 1));
  if (p == nullptr) outOfMemory(text.size() + 1);
  if (!text.empty()) std::memcpy(p, text.data(), text.size());
  p[text.size()] = '\0';
  CStr s;
  s.ptr = p;
  return s;
}

CStr AllocCStr(std::size_t n) {
  // calloc(0, 1) may give NULL; a present buffer is promised for every n.
  auto* p = static_cast<char*>(std::calloc(n == 0 ? 1 : n, 1));
  if (p == nullptr) outOfMemory(n);
  CStr s;
  s.ptr = p;
  return s;
}

CStr GlobalCStr(std::string_view text) {
  GlobalTexts& g = globalTexts();
  {
    std::shared_lock read(g.mu);
    if (auto it = g.texts.find(text); it != g.texts.end()) return it->second;
  }
  std::unique_lock write(g.mu);
  // Another thread may have inserted it between the two locks.
  if (auto it = g.texts.find(text); it != g.texts.end()) return it->second;
  CStr s = ToCStr(text);
  s.dontFree = true;
  g.texts.emplace(std::string(text), s);
  return s;
}

CStr wrapCStr(const char* p) {
  CStr s;
  s.ptr = const_cast<char*>(p);
  return s;
}

CStr wrapAVCStr(char* p) {
  CStr s = wrapCStr(p);
  s.avFree = p != nullptr;
  return s;
}

CStr wrapStaticCStr(const char* p) {
  CStr s = wrapCStr(p);
  s.dontFree = p != nullptr;
  return s;
}

}  // namespace morvik
