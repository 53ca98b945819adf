#include "cmd/zarvo-encoder/commandline.h"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <vector>

#include "cmd/zarvo-encoder/show.h"
#include "platform/text/controls.h"

namespace app {

namespace {

// The values --format accepts, in the order its error message lists them.
constexpr std::array<std::string_view, 3> kFormats = {"mp3", "opus", "aac"};

void declare(CLI::App& app, CommandLine& r) {
  // Later occurrences of a flag replace earlier ones.
  auto text = [&app](const char* name, std::string& field, std::string help) {
    return app.add_option(name, field, std::move(help))
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  };
  text("audio-file", r.AudioFile, "Path to audio file (WAV, FLAC)");
  text("episode-md", r.EpisodeMD, "Path to episode markdown file (Hugo mode)");
  text("--num", r.Num, "Episode number");
  text("--title", r.Title, "Episode title");
  text("--artist", r.Artist, fmt::format("Artist name (defaults to '{}' in Hugo mode)", kDefaultArtist));
  text("--album", r.Album, "Album name (defaults to artist value if omitted)");
  text("--date", r.Date, "Release date (YYYY-MM-DD format)");
  text("--comment", r.Comment, fmt::format("Comment URL (defaults to '{}' in Hugo mode)", kShowURL));
  text("--cover", r.Cover, "Cover art path");
  text("--output-path", r.OutputPath, "Output file or directory path");
  text("--format", r.Format, "Output format: mp3, aac, or opus")->capture_default_str();
  app.add_flag("--stereo", r.Stereo, "Encode as stereo at the format's stereo bitrate (default: mono)");
  app.add_flag("--version", r.Version, "Show version information");
}

cli::HelpModel modelOf(const CLI::App& app, const ParseSettings& settings) {
  cli::HelpModel model;
  model.Name = settings.Name;
  model.Description = settings.Description;
  model.Stdout = settings.Stdout;
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->get_positional()) {
      model.Arguments.push_back({opt->get_name(), opt->get_required(), opt->get_description()});
      continue;
    }
    cli::HelpFlag f;
    const auto& longNames = opt->get_lnames();
    const auto& shortNames = opt->get_snames();
    f.Name = longNames.empty() ? opt->get_name() : longNames.front();
    f.Short = shortNames.empty() ? 0 : shortNames.front().front();
    f.Hidden = opt->get_group().empty();
    f.IsSwitch = opt->get_expected_max() == 0;  // a flag takes no value
    f.Placeholder = opt->get_option_text();
    f.Default = opt->get_default_str();
    f.HasDefault = !f.Default.empty();
    f.Help = opt->get_description();
    model.Flags.push_back(std::move(f));
  }
  return model;
}

// The flag's name as written, without an attached "=value".
std::string flagName(std::string_view token) { return std::string(token.substr(0, token.find('='))); }

// The text flag named by token ("--name" or "--name=value"), or null for a
// switch, a positional argument or a name the program does not declare.
const CLI::Option* textFlagOf(const CLI::App& app, const std::string& token) {
  if (!token.starts_with("--") || token.size() == 2) return nullptr;
  const CLI::Option* opt = app.get_option_no_throw(flagName(token));
  if (opt == nullptr || opt->get_positional() || opt->get_expected_max() == 0) return nullptr;
  return opt;
}

// CLI11 reads "--name=" as "--name" without a value and then takes the next
// argument as the value. Written as the two arguments "--name" and "", the
// value is the empty text that was typed. Tokens that are the value of the
// flag before them, and everything after "--", are left as they are.
std::vector<std::string> withEmptyValuesSeparated(std::span<const std::string> args, const CLI::App& app) {
  std::vector<std::string> out;
  out.reserve(args.size() + 1);
  bool isValue = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& token = args[i];
    if (isValue) {
      isValue = false;
      out.push_back(token);
      continue;
    }
    if (token == "--") {
      out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (textFlagOf(app, token) != nullptr) {
      auto eq = token.find('=');
      if (eq == std::string::npos) {
        isValue = true;  // every text flag takes exactly one value
      } else if (eq + 1 == token.size()) {
        out.push_back(token.substr(0, eq));
        out.emplace_back();
        continue;
      }
    }
    out.push_back(token);
  }
  return out;
}

// The parser's own message for a CLI11 error.
std::string messageFor(const CLI::ParseError& e, const CLI::App& app) {
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    std::vector<std::string> extras = app.remaining();
    // CLI11 lists a "--" before the surplus arguments that came after it;
    // those are positional arguments, whatever they look like.
    if (extras.size() > 1 && extras.front() == "--") return fmt::format("unexpected argument {}", extras[1]);
    if (!extras.empty() && extras.front() != "--") {
      const std::string& first = extras.front();
      if (first.size() > 1 && first.front() == '-') return fmt::format("unknown flag {}", flagName(first));
      return fmt::format("unexpected argument {}", first);
    }
  }
  std::string what = e.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    auto colon = what.find(':');
    if (colon != std::string::npos && what.starts_with("--")) {
      return fmt::format("missing value for {}", what.substr(0, colon));
    }
  }
  return what;
}

std::string formatList(std::span<const std::string_view> values) {
  std::string out;
  for (std::string_view v : values) {
    if (!out.empty()) out += ",";
    out += errors::Quote(v);
  }
  return out;
}

void writeAll(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

}  // namespace

errors::Error ParseContext::PrintUsage() const {
  if (!printer_) return errors::New("no help printer installed");
  return printer_(cli::HelpOptions{}, model_);
}

std::string formatErrorLine(std::string_view name, std::string_view message) {
  std::string prefix = fmt::format("{}: error: ", name);
  std::string indent(prefix.size(), ' ');
  std::string out = prefix;
  // The message quotes the arguments as typed: their control characters are
  // shown as \xNN, never sent to the terminal.
  for (char c : text::EscapeControls(message, true)) {
    out.push_back(c);
    if (c == '\n') out += indent;
  }
  out.push_back('\n');
  return out;
}

ParseOutcome parseCommandLine(std::span<const std::string> args, CommandLine& record,
                              const ParseSettings& settings) {
  CLI::App app{settings.Description, settings.Name};
  // The help flag is an ordinary switch here: CLI11 answers its own help flag
  // before it looks for surplus or unknown arguments, while help is given
  // only for a command line that otherwise parses.
  bool help = false;
  app.set_help_flag();
  app.add_flag("-h,--help", help, "Show context-sensitive help.");
  declare(app, record);
  ParseOutcome outcome{std::nullopt, ParseContext(modelOf(app, settings), settings.Printer)};

  auto fail = [&](const std::string& message) {
    if (settings.HelpOnError) static_cast<void>(outcome.Context.PrintUsage());
    writeAll(settings.Stdout, "\n");
    writeAll(settings.Stderr, formatErrorLine(settings.Name, message));
    outcome.ExitStatus = kExitUsage;
  };

  // CLI11 takes the arguments last first.
  std::vector<std::string> tokens = withEmptyValuesSeparated(args, app);
  std::vector<std::string> reversed(tokens.rbegin(), tokens.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    fail(messageFor(e, app));
    return outcome;
  } catch (const std::exception& e) {
    fail(e.what());
    return outcome;
  }

  if (std::find(kFormats.begin(), kFormats.end(), record.Format) == kFormats.end()) {
    fail(fmt::format("--format must be one of {} but got {}", formatList(kFormats),
                     errors::Quote(record.Format)));
    return outcome;
  }
  if (help) {
    // Help that could not be written is no success: the write's error is
    // reported like a command-line error.
    if (auto err = outcome.Context.PrintUsage()) {
      writeAll(settings.Stderr, formatErrorLine(settings.Name, err.Message()));
      outcome.ExitStatus = kExitUsage;
      return outcome;
    }
    outcome.ExitStatus = 0;
  }
  return outcome;
}

}  // namespace app
