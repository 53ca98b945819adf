// The binding's own value types: FFmpeg failures as errors (AVError, Status),
// native texts with their ownership (CStr), and FFmpeg's rational (AVRational).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" {
#include <libavutil/rational.h>
}

#include "platform/errors/error.h"

namespace morvik {

// The two FFmpeg codes that callers build error targets from.
inline constexpr std::int64_t AVErrorEAgain = -11;      // AVERROR(EAGAIN)
inline constexpr std::int64_t AVErrorEOF = -541478725;  // AVERROR_EOF

// A failed FFmpeg call: its (negative) return code. Message "averror <code>: <FFmpeg's text>".
// Matches a target AVError with the same code, through any number of wraps.
class AVError final : public errors::Detail {
 public:
  explicit AVError(std::int64_t code) : Code(code) {}

  std::int64_t Code;

  std::string Error() const;
  // True when target (its first link) is an AVError with this code.
  bool Is(const errors::Error& target) const;

  std::string Message() const override { return Error(); }
  bool Matches(const errors::Detail& target) const override;
};

// An error holding AVError{code}; also the target to match against:
// errors::Is(err, MakeAVError(AVErrorEAgain)).
errors::Error MakeAVError(std::int64_t code);

// No error for code >= 0, else an AVError holding the code.
errors::Error WrapErr(std::int64_t code);

// The outcome of a wrapped FFmpeg call that returns an int status: the status
// widened with its sign, and WrapErr of it.
struct [[nodiscard]] Status {
  std::int64_t code = 0;
  errors::Error err;
};

// FFmpeg's rational as a value (a copy, not a pointer into FFmpeg's memory).
struct AVRational {
  ::AVRational value{0, 0};

  AVRational() = default;
  AVRational(int num, int den) : value{num, den} {}
  explicit AVRational(::AVRational v) : value(v) {}

  std::int64_t Num() const { return value.num; }
  std::int64_t Den() const { return value.den; }
  // Store the low 32 bits, like every int setter of the binding.
  void SetNum(std::int64_t v) { value.num = static_cast<int>(v); }
  void SetDen(std::int64_t v) { value.den = static_cast<int>(v); }

  // "num/den (quotient)", the quotient truncated toward zero; "num/0 (undefined)".
  std::string String() const;
};

// AV_TIME_BASE_Q, 1/1000000.
AVRational AVTimeBaseQ();

// A NUL-terminated native text exchanged with FFmpeg. Who releases it is in the
// flags: dontFree texts are never released by their holder; avFree texts go back
// with av_free; otherwise with free. Texts that FFmpeg keeps owning carry neither
// flag and the holder never calls Free on them.
class CStr {
 public:
  char* ptr = nullptr;
  bool dontFree = false;
  bool avFree = false;

  CStr() = default;  // the absent text

  explicit operator bool() const { return ptr != nullptr; }

  // An av_strdup copy, marked for av_free; absent when FFmpeg gives NULL (also for
  // an absent text).
  CStr Dup() const;
  // Releases the text by its flags and clears ptr; nothing at all for dontFree.
  void Free();
  void* RawPtr() const { return ptr; }
  // The bytes up to the first NUL; empty for an absent text.
  std::string String() const;
};

// A malloc'd copy of text with one NUL appended (an embedded NUL ends it natively).
CStr ToCStr(std::string_view text);
// n zero bytes from calloc: a buffer for FFmpeg to write a text into.
CStr AllocCStr(std::size_t n);
// The process-wide copy of text, made once and never released.
CStr GlobalCStr(std::string_view text);
// Borrow a text that stays FFmpeg's (absent for NULL).
CStr wrapCStr(const char* p);
// A text that FFmpeg allocated for the caller: released with av_free.
CStr wrapAVCStr(char* p);
// A text that is never released.
CStr wrapStaticCStr(const char* p);

}  // namespace morvik
