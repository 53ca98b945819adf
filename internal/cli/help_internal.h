// The rows of the help's argument and flag lists, open to tests.
#pragma once

#include <string>
#include <vector>

#include "internal/cli/help.h"

namespace cli {

struct argument {
  std::string name;  // "[<name>]" for an optional argument, "<name>" for a required one
  std::string help;
};

struct flag {
  std::string flags;  // as shown: "--name", "-n, --name", with "=PLACEHOLDER" for a value
  std::string help;
  std::string defaultVal;  // empty when the flag has no default
};

// One row per positional argument, in declaration order.
std::vector<argument> getArguments(const HelpModel& model);

// The fixed "-h, --help" row, then one row per flag that is neither the help
// flag nor hidden, in declaration order.
std::vector<flag> getFlags(const HelpModel& model);

// The whole help text, styled, before it is adapted to the stream's profile.
std::string buildHelp(const HelpModel& model);

}  // namespace cli
