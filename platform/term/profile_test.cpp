/*
 * Tests the choice of colour profile and the cursor check, first on made-up environments, then on
 * real descriptors. The table tests pass lambdas as the Getenv, so the process environment plays
 * no part in them. The last test does change that environment: EnvGuard saves and clears the
 * variables and puts them back at the end, after the scope guards have closed the pseudo-terminal
 * and the pipe.
 */
#include "platform/term/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>
#include <string_view>

#include "platform/scope/scope_exit.h"

namespace term {
namespace {

// Makes failure messages readable. The switch has no default, so compilers can warn when an
// enumerator is left out; the last return is for values outside the enum.
const char* name(Profile p) {
  switch (p) {
    case Profile::Ascii:
      return "Ascii";
    case Profile::ANSI:
      return "ANSI";
    case Profile::ANSI256:
      return "ANSI256";
    case Profile::TrueColor:
      return "TrueColor";
  }
  return "?";
}

TEST(ProfileTest, DecidesFromTheStreamAndTheEnvironment) {
  using Env = std::map<std::string, std::string>;
  // Many rows set variables that pull in different directions, so the result shows which rule is
  // applied first. Moving a check in DetectProfile should make one of them fail.
  const struct {
    const char* what;
    bool terminal;
    Env env;
    Profile want;
  } cases[] = {
      {"pipe", false, {{"TERM", "xterm-256color"}, {"COLORTERM", "truecolor"}}, Profile::Ascii},
      {"terminal, nothing known", true, {}, Profile::ANSI},
      {"plain TERM", true, {{"TERM", "xterm"}}, Profile::ANSI},
      {"256 colours", true, {{"TERM", "xterm-256color"}}, Profile::ANSI256},
      {"truecolor", true, {{"TERM", "xterm"}, {"COLORTERM", "truecolor"}}, Profile::TrueColor},
      {"24bit", true, {{"COLORTERM", "24bit"}}, Profile::TrueColor},
      {"COLORTERM beats 256color",
       true,
       {{"TERM", "screen-256color"}, {"COLORTERM", "truecolor"}},
       Profile::TrueColor},
      {"other COLORTERM", true, {{"TERM", "xterm-256color"}, {"COLORTERM", "yes"}}, Profile::ANSI256},
      {"NO_COLOR", true, {{"NO_COLOR", "1"}, {"COLORTERM", "truecolor"}}, Profile::Ascii},
      {"empty NO_COLOR is unset", true, {{"NO_COLOR", ""}, {"COLORTERM", "truecolor"}}, Profile::TrueColor},
      {"dumb", true, {{"TERM", "dumb"}, {"COLORTERM", "truecolor"}}, Profile::Ascii},
      {"forced on a pipe", false, {{"CLICOLOR_FORCE", "1"}}, Profile::ANSI},
      {"forced keeps the level",
       false,
       {{"CLICOLOR_FORCE", "yes"}, {"TERM", "xterm-256color"}},
       Profile::ANSI256},
      {"forced beats dumb", true, {{"CLICOLOR_FORCE", "1"}, {"TERM", "dumb"}}, Profile::ANSI},
      {"forced with truecolor",
       false,
       {{"CLICOLOR_FORCE", "1"}, {"COLORTERM", "truecolor"}},
       Profile::TrueColor},
      {"force of 0 is none", false, {{"CLICOLOR_FORCE", "0"}, {"COLORTERM", "truecolor"}}, Profile::Ascii},
      {"empty force is none", false, {{"CLICOLOR_FORCE", ""}}, Profile::Ascii},
      {"NO_COLOR beats force", false, {{"NO_COLOR", "x"}, {"CLICOLOR_FORCE", "1"}}, Profile::Ascii},
  };
  for (const auto& c : cases) {
    const Env& env = c.env;
    // The returned pointer leads into a string of the map, which outlives the call and is not
    // changed meanwhile. A key that is absent gives nullptr and one stored as "" gives an empty
    // text, so the table covers both.
    const Profile got = DetectProfile(c.terminal, [&env](const char* key) -> const char* {
      const auto it = env.find(key);
      return it == env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(got, c.want) << c.what << ": got " << name(got) << ", want " << name(c.want);
  }
}

TEST(CanMoveCursorTest, EveryTerminalButADumbOrUnnamedOne) {
  const struct {
    const char* term;  // nullptr: unset
    bool want;
  } cases[] = {
      {"xterm-256color", true}, {"screen", true}, {"tmux-256color", true}, {"linux", true},
      {"dumb", false},          {"", false},      {nullptr, false},
  };
  for (const auto& c : cases) {
    const bool got = CanMoveCursor([&c](const char* key) -> const char* {
      if (std::string_view(key) == "CLICOLOR_FORCE") return "1";  // colour only: no effect here
      return std::string_view(key) == "TERM" ? c.term : nullptr;
    });
    // The unset case has a null term, so the message names it in words.
    EXPECT_EQ(got, c.want) << (c.term ? c.term : "unset");
  }
}

// Sets the four variables for one test and puts the old values back.
class EnvGuard {
 public:
  // Clearing the variables makes the test independent of the shell that started it. Each value is
  // copied into a string first, because the pointer from getenv need not stay valid once the
  // variable is removed.
  EnvGuard() {
    for (const char* key : kKeys) {
      const char* v = ::getenv(key);
      saved_[key] = v ? std::optional<std::string>(v) : std::nullopt;
      ::unsetenv(key);
    }
  }
  // An empty optional stands for a variable that was absent, which is not the same as one set to
  // the empty text, so it is unset again.
  ~EnvGuard() {
    for (const auto& [key, v] : saved_) {
      if (v)
        ::setenv(key.c_str(), v->c_str(), 1);
      else
        ::unsetenv(key.c_str());
    }
  }
  // Only the names in kKeys are restored; another name set here would stay changed for the tests
  // that follow.
  void Set(const char* key, const char* value) { ::setenv(key, value, 1); }

 private:
  static constexpr const char* kKeys[] = {"NO_COLOR", "CLICOLOR_FORCE", "TERM", "COLORTERM"};
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(ProfileTest, ReadsARealDescriptorAndTheProcessEnvironment) {
  EnvGuard env;
  env.Set("TERM", "xterm-256color");

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Created only once the pipe exists: a failed ASSERT returns from the test, and the guard would
  // otherwise close descriptors that were never opened.
  auto closePipe = scope::ScopeExit([&] {
    ::close(fds[0]);
    ::close(fds[1]);
  });
  // TERM promises 256 colours, but a pipe is no terminal and nothing forces colour yet.
  EXPECT_EQ(DetectProfile(fds[1]), Profile::Ascii);

  // A pseudo-terminal makes isatty say yes even where the tests run without a terminal. O_NOCTTY
  // keeps it from becoming the controlling terminal of the process.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  auto closeMaster = scope::ScopeExit([&] { ::close(master); });
  // The slave side can be opened only after grantpt and unlockpt, so these steps keep their order.
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  auto closeSlave = scope::ScopeExit([&] { ::close(slave); });
  EXPECT_EQ(DetectProfile(slave), Profile::ANSI256);

  env.Set("CLICOLOR_FORCE", "1");
  env.Set("COLORTERM", "truecolor");
  // Forced, the pipe now counts as a terminal, and COLORTERM is looked at before the 256-colour
  // TERM.
  EXPECT_EQ(DetectProfile(fds[1]), Profile::TrueColor);
  env.Set("NO_COLOR", "1");
  // CLICOLOR_FORCE is still set here, so this also shows that NO_COLOR wins on a real terminal.
  EXPECT_EQ(DetectProfile(slave), Profile::Ascii);
}

}  // namespace
}  // namespace term
