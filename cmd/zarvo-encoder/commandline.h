// The command line: the options record, and the parser adapter that fills it,
// answers the help flag itself and reports command-line errors.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "internal/cli/help.h"
#include "platform/errors/error.h"

namespace app {

// The options record: two positional arguments and the flags, in the order the
// help lists them. Written once by the parser, only read afterwards.
struct CommandLine {
  std::string AudioFile;
  std::string EpisodeMD;
  std::string Num;
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Date;
  std::string Comment;
  std::string Cover;
  std::string OutputPath;
  std::string Format = "mp3";
  bool Stereo = false;
  bool Version = false;
};

using HelpPrinter = std::function<errors::Error(const cli::HelpOptions&, const cli::HelpModel&)>;

// The parser's settings for this program.
struct ParseSettings {
  std::string Name;
  std::string Description;
  std::map<std::string, std::string> Vars;  // interpolation variables of the help texts
  bool HelpOnError = true;                  // print the full help before the error line
  HelpPrinter Printer;
  std::FILE* Stdout = stdout;
  std::FILE* Stderr = stderr;
};

// What the dispatcher gets from a parse: the model of the command line, with
// which it can ask for the help once more.
class ParseContext {
 public:
  ParseContext(cli::HelpModel model, HelpPrinter printer)
      : model_(std::move(model)), printer_(std::move(printer)) {}
  const cli::HelpModel& Model() const { return model_; }
  // Calls the installed help printer with the model.
  errors::Error PrintUsage() const;

 private:
  cli::HelpModel model_;
  HelpPrinter printer_;
};

// The outcome of a parse: the context to dispatch with, or the exit status
// the process ends with (0 after the help, 80 after a command-line error, which
// the parser has already reported).
struct ParseOutcome {
  std::optional<int> ExitStatus;
  ParseContext Context;
};

inline constexpr int kExitUsage = 80;

// Parses args (without the program path) into record. The help flag prints the
// help; a command-line error prints the help, an empty line on standard output
// and "NAME: error: MESSAGE" on standard error.
ParseOutcome parseCommandLine(std::span<const std::string> args, CommandLine& record,
                              const ParseSettings& settings);

// The error line for message: the prefix "NAME: error: ", and each further
// line of the message indented to the prefix's width, its other control
// characters written as \xNN.
std::string formatErrorLine(std::string_view name, std::string_view message);

}  // namespace app
