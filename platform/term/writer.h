// Writing styled text to a stream with the styling adapted to its profile.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/errors/error.h"
#include "platform/term/profile.h"

namespace term {

// Appends text to out with its escape sequences adapted to the profile:
//   TrueColor: unchanged;
//   ANSI256:   24-bit colours in SGR sequences become the nearest colour of the
//              6x6x6 cube or the grey ramp (indexes 16-255);
//   ANSI:      24-bit and 256-palette colours become the nearest of the 16
//              standard colours (30-37, 90-97 and their background forms);
//   Ascii:     every escape sequence is removed, the text kept.
// Other SGR attributes and non-SGR sequences are kept unless the profile is Ascii.
void AppendConverted(std::string& out, std::string_view text, Profile profile);
std::string Convert(std::string_view text, Profile profile);

// Forwards text to a stream (a FILE* or a file descriptor) with its styling
// adapted to the profile. Each Write converts the whole text and hands it to
// the stream in one call; a FILE* is flushed after each write so that output
// through other routes to the same descriptor keeps its order. A Writer owns
// neither the stream nor the descriptor and is cheap to copy.
class Writer {
 public:
  Writer(std::FILE* stream, Profile profile) : stream_(stream), fd_(-1), profile_(profile) {}
  Writer(int fd, Profile profile) : stream_(nullptr), fd_(fd), profile_(profile) {}

  // A writer with the profile detected for the stream (DetectProfile).
  static Writer ForStream(std::FILE* stream);
  static Writer ForFd(int fd);

  Profile GetProfile() const { return profile_; }
  std::FILE* Stream() const { return stream_; }
  // The descriptor written to: the given one, or the FILE*'s.
  int Fd() const;

  // "write failed: REASON" when the stream refuses the text.
  errors::Error Write(std::string_view text) const;

 private:
  std::FILE* stream_;
  int fd_;
  Profile profile_;
};

}  // namespace term
