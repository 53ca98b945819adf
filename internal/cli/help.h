// The program's styled help: banner, description, usage of both modes, the
// positional arguments and the flags, styled with the palette.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/errors/error.h"

namespace cli {

// One positional argument as the command-line parser declares it.
struct HelpArgument {
  std::string Name;
  bool Required = false;
  std::string Help;
};

// One flag as the command-line parser declares it.
struct HelpFlag {
  std::string Name;  // the long name without its dashes
  char Short = 0;    // the short form, or 0 for none
  bool Hidden = false;
  bool IsSwitch = false;    // takes no value
  std::string Placeholder;  // the value's declared placeholder, empty when none
  bool HasDefault = false;
  std::string Default;
  std::string Help;
};

// What the help printer reads of the parser's command line: the root command,
// its positional arguments and flags in declaration order, and the stream the
// parser writes its standard output to.
struct HelpModel {
  std::string Name;
  std::string Description;
  std::vector<HelpArgument> Arguments;
  std::vector<HelpFlag> Flags;
  std::FILE* Stdout = stdout;
};

// The parser's settings for one help request; the styled help uses none.
struct HelpOptions {};

// Writes the full help for model to model.Stdout in one write, through a
// colour writer made for that stream. The write's failure is the result.
errors::Error StyledHelpPrinter(const HelpOptions& options, const HelpModel& model);

}  // namespace cli
