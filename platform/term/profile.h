// The colour profile of an output stream: how much styling it gets.
#pragma once

#include <functional>

namespace term {

enum class Profile {
  Ascii,      // no styling: every escape sequence is removed
  ANSI,       // the 16 standard colours
  ANSI256,    // the 256-colour palette
  TrueColor,  // 24-bit colour
};

// Reads an environment variable; nullptr when it is not set.
using Getenv = std::function<const char*(const char*)>;

// The profile for a stream, decided in this order (first match wins):
//   1. NO_COLOR set and not empty: Ascii, even when colour is forced;
//   2. CLICOLOR_FORCE set, not empty and not "0" forces colour: the stream counts
//      as a terminal and TERM=dumb is disregarded (so at least ANSI);
//   3. not a terminal: Ascii;
//   4. TERM=dumb: Ascii;
//   5. COLORTERM "truecolor" or "24bit": TrueColor;
//   6. TERM containing "256color": ANSI256;
//   7. otherwise ANSI.
Profile DetectProfile(bool isTerminal, const Getenv& env);

// The profile of an open file descriptor, from isatty and the process environment.
Profile DetectProfile(int fd);

// Whether the terminal named by TERM moves its cursor on request, which a
// display drawn over itself needs: not for TERM=dumb (editor shell buffers,
// CI logs), and not when TERM is unset or empty, since then nothing says what
// the terminal understands. CLICOLOR_FORCE does not change it: it is about
// colour only.
bool CanMoveCursor(const Getenv& env);

// CanMoveCursor from the process environment.
bool CanMoveCursor();

}  // namespace term
