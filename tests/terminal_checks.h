// Checks of the terminal a program leaves behind, for the tests that run it in
// a tmux pane.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/process.h"

namespace e2e {

// The terminal after the program: the line discipline back in its cooked mode
// and the cursor shown.
inline void ExpectTerminalRestored(TmuxPane& pane) {
  const std::string stty = pane.Stty();
  std::set<std::string> settings;
  std::istringstream words(stty);
  for (std::string w; words >> w;) settings.insert(w);
  for (const char* on : {"icanon", "echo", "isig", "icrnl", "opost"}) {
    EXPECT_TRUE(settings.count(on)) << on << " in\n" << stty;
  }
  EXPECT_EQ(pane.CursorFlag(), "1");
}

}  // namespace e2e
