/*
 * Decides how much colour a stream gets and whether its terminal can move the cursor. The rules
 * are in the overloads that take a Getenv; the others feed them the process environment and, for a
 * descriptor, the answer of isatty.
 */
#include "platform/term/profile.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace term {

namespace {

// The variable's value; empty when it is not set.
std::string_view lookup(const Getenv& env, const char* name) {
  // Calling an empty std::function would throw, so a missing reader counts as an environment with
  // nothing set.
  const char* v = env ? env(name) : nullptr;
  return v != nullptr ? std::string_view(v) : std::string_view();
}

}  // namespace

Profile DetectProfile(bool isTerminal, const Getenv& env) {
  if (!lookup(env, "NO_COLOR").empty()) return Profile::Ascii;
  const std::string_view force = lookup(env, "CLICOLOR_FORCE");
  // Only the exact text "0" declines: "00" or "no" forces colour too.
  const bool forced = !force.empty() && force != "0";
  const std::string_view termName = lookup(env, "TERM");
  if (!forced) {
    if (!isTerminal) return Profile::Ascii;
    if (termName == "dumb") return Profile::Ascii;
  }
  const std::string_view colorTerm = lookup(env, "COLORTERM");
  if (colorTerm == "truecolor" || colorTerm == "24bit") return Profile::TrueColor;
  if (termName.find("256color") != std::string_view::npos) return Profile::ANSI256;
  return Profile::ANSI;
}

Profile DetectProfile(int fd) {
  // isatty also returns 0 for an invalid descriptor, which is then treated like a pipe.
  return DetectProfile(::isatty(fd) == 1, [](const char* name) -> const char* { return std::getenv(name); });
}

bool CanMoveCursor(const Getenv& env) {
  const std::string_view termName = lookup(env, "TERM");
  return !termName.empty() && termName != "dumb";
}

bool CanMoveCursor() {
  return CanMoveCursor([](const char* name) -> const char* { return std::getenv(name); });
}

}  // namespace term
