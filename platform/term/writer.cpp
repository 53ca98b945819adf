/*
 * Sends styled text to a stdio stream or a file descriptor after reducing its colours to what the
 * writer's profile allows. Write passes the text through Convert unless the profile is TrueColor;
 * AppendConverted then steps from one ESC byte to the next, copying plain text and copying,
 * rewriting or dropping the sequences. Conversion keeps no state between calls, so a sequence has
 * to arrive whole within one call.
 */
#include "platform/term/writer.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <vector>

#include "platform/files/files.h"
#include "platform/term/palette_internal.h"
#include "platform/term/units_internal.h"

namespace term {

namespace {

// The SGR parameters of seq ("\x1b[...m"), or false when it uses a form that is
// kept as it is (sub-parameters with ':', private markers, non-numeric bytes).
bool parseParams(std::string_view seq, std::vector<int>& params) {
  params.clear();
  // Strips the leading \x1b[ and the final m, so seq must be at least 3 bytes long, which the
  // IsSGR test in AppendConverted ensures.
  const std::string_view body = seq.substr(2, seq.size() - 3);
  if (body.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semi = body.find(';', start);
    const std::string_view field =
        body.substr(start, semi == std::string_view::npos ? body.npos : semi - start);
    int value = 0;
    // An empty field counts as 0: 1;;3 gives 1, 0, 3.
    if (!field.empty()) {
      const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
      if (ec != std::errc() || end != field.data() + field.size()) return false;
    }
    params.push_back(value);
    if (semi == std::string_view::npos) return true;
    start = semi + 1;
  }
}

void appendInt(std::string& out, int v) {
  char buf[12];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, end);
}

std::uint8_t channel(int v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// The 16-colour SGR code for a standard colour index in the foreground or background.
int code16(int index, bool background) {
  // For an index from 0 to 15: 4 in the foreground is 30 + 4 = 34, and 12 is 90 + 4 = 94.
  const int base = index < 8 ? (background ? 40 : 30) : (background ? 100 : 90);
  return base + index % 8;
}

void appendConvertedSGR(std::string& out, std::string_view seq, Profile profile, std::vector<int>& params) {
  if (!parseParams(seq, params)) {
    out += seq;
    return;
  }
  out += "\x1b[";
  bool first = true;
  auto put = [&](int v) {
    if (!first) out += ';';
    first = false;
    appendInt(out, v);
  };
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    const bool colour = p == 38 || p == 48;
    // Enough parameters must follow, or the 38 or 48 is copied as it is. In 1;38;2;0;191;255 the
    // match is at i = 1, and i moves on to 5 so that the arguments aren't read again as
    // attributes.
    if (colour && i + 4 < params.size() && params[i + 1] == 2) {
      const Colour c{channel(params[i + 2]), channel(params[i + 3]), channel(params[i + 4])};
      i += 4;
      if (profile == Profile::ANSI256) {
        put(p);
        put(5);
        put(Nearest256(c));
      } else {
        put(code16(Nearest16(c), p == 48));
      }
      continue;
    }
    if (colour && i + 2 < params.size() && params[i + 1] == 5) {
      const int index = params[i + 2];
      i += 2;
      if (profile == Profile::ANSI) {
        // Indexes below 16 map directly to the 16 codes; higher ones go through their palette
        // colour to the nearest of the 16.
        put(code16(index < 16 ? index : Nearest16(Palette256Colour(index)), p == 48));
      } else {
        put(p);
        put(5);
        put(index);
      }
      continue;
    }
    put(p);
  }
  out += 'm';
}

}  // namespace

void AppendConverted(std::string& out, std::string_view text, Profile profile) {
  if (profile == Profile::TrueColor) {
    out += text;
    return;
  }
  std::vector<int> params;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t esc = text.find('\x1b', i);
    if (esc == std::string_view::npos) {
      out.append(text.substr(i));
      return;
    }
    out.append(text.substr(i, esc - i));
    const std::size_t len = EscapeLength(text, esc);
    const std::string_view seq = text.substr(esc, len);
    i = esc + len;
    // Ascii drops escape sequences of all kinds, not only SGR.
    if (profile == Profile::Ascii) continue;
    if (IsSGR(seq)) {
      appendConvertedSGR(out, seq, profile, params);
    } else {
      out += seq;
    }
  }
}

std::string Convert(std::string_view text, Profile profile) {
  std::string out;
  out.reserve(text.size());
  AppendConverted(out, text, profile);
  return out;
}

Writer Writer::ForStream(std::FILE* stream) { return Writer(stream, DetectProfile(::fileno(stream))); }

Writer Writer::ForFd(int fd) { return Writer(fd, DetectProfile(fd)); }

int Writer::Fd() const { return stream_ != nullptr ? ::fileno(stream_) : fd_; }

errors::Error Writer::Write(std::string_view text) const {
  // Declared outside the if because out may point into it until the last byte is written.
  std::string converted;
  std::string_view out = text;
  if (profile_ != Profile::TrueColor) {
    converted = Convert(text, profile_);
    out = converted;
  }
  // Cleared so that a stream failure which sets no errno is reported as EIO and not with a stale
  // value.
  errno = 0;
  if (stream_ != nullptr) {
    const std::size_t n = std::fwrite(out.data(), 1, out.size(), stream_);
    if (n != out.size() || std::fflush(stream_) != 0) {
      return errors::New("write failed: " + files::SystemReason(errno != 0 ? errno : EIO));
    }
    return {};
  }
  while (!out.empty()) {
    const ssize_t n = ::write(fd_, out.data(), out.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errors::New("write failed: " + files::SystemReason(errno));
    }
    // write may take only part of the data; the rest goes out in the next round.
    out.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace term
