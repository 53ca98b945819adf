/*
 * Turns a HelpModel into the styled help text and writes it in one go. getArguments and getFlags
 * reduce the model to rows of plain text, buildHelp sets them with styles around the fixed usage
 * lines, and StyledHelpPrinter passes the finished string to a colour writer for the model's
 * stream.
 */
#include "internal/cli/help.h"

#include "internal/cli/help_internal.h"
#include "internal/cli/printers.h"
#include "internal/cli/styles.h"
#include "platform/text/ascii.h"

namespace cli {

std::vector<argument> getArguments(const HelpModel& model) {
  std::vector<argument> rows;
  for (const HelpArgument& a : model.Arguments) {
    std::string summary = a.Required ? "<" : "[<";
    summary.append(a.Name).append(a.Required ? ">" : ">]");
    rows.push_back({std::move(summary), a.Help});
  }
  return rows;
}

std::vector<flag> getFlags(const HelpModel& model) {
  std::vector<flag> rows{{"-h, --help", "Show context-sensitive help.", ""}};
  for (const HelpFlag& f : model.Flags) {
    // The fixed row above already stands for the help flag, so the parser's own entry would show
    // it twice.
    if (f.Name == "help" || f.Hidden) continue;
    std::string shown;
    if (f.Short != 0) shown.append(1, '-').append(1, f.Short).append(", ");
    shown.append("--").append(f.Name);
    // A value flag named "num" with short form 'n' and placeholder "number" is shown as "-n,
    // --num=NUMBER"; a switch never shows a placeholder.
    if (!f.IsSwitch && !f.Placeholder.empty()) shown.append("=").append(text::ToUpperASCII(f.Placeholder));
    // A declared default that is empty looks the same as no default from here on, so buildHelp
    // prints no note for it.
    rows.push_back({std::move(shown), f.Help, f.HasDefault ? f.Default : std::string()});
  }
  return rows;
}

std::string buildHelp(const HelpModel& model) {
  std::string b;
  b += TitleStyle.Render(ProductTitle);
  b += "\n";
  b += descriptionStyle.Render(model.Description);
  b += "\n";
  b += sectionStyle.Render("Usage:");
  b += "\n  ";
  b += usageModeStyle.Render("Hugo mode:");
  b += "\n    ";
  b.append(model.Name).append(" <audio-file> <episode-md> [flags]");
  b += "\n  ";
  b += usageModeStyle.Render("Standalone mode:");
  b += "\n    ";
  b.append(model.Name).append(" <audio-file> --title TEXT --num NUMBER --cover PATH [flags]");
  b += "\n";

  // Without positional arguments the heading is left out too.
  if (auto args = getArguments(model); !args.empty()) {
    b += "\n";
    b += sectionStyle.Render("Arguments:");
    b += "\n";
    for (const argument& a : args) {
      b += "  ";
      b += argumentStyle.Render(a.name);
      if (!a.help.empty()) b.append("  ").append(a.help);
      b += "\n";
    }
  }

  if (auto flags = getFlags(model); !flags.empty()) {
    b += "\n";
    b += sectionStyle.Render("Flags:");
    b += "\n";
    for (const flag& f : flags) {
      b += "  ";
      b += flagStyle.Render(f.flags);
      if (!f.help.empty()) b.append("  ").append(f.help);
      if (!f.defaultVal.empty()) {
        // Built whole before styling, so that the parentheses share the value's style.
        std::string note = "(default: ";
        note.append(f.defaultVal).append(")");
        b.append(" ").append(defaultValueStyle.Render(note));
      }
      b += "\n";
    }
  }
  b += "\n";
  return b;
}

errors::Error StyledHelpPrinter(const HelpOptions& /*options*/, const HelpModel& model) {
  return newColourWriter(model.Stdout).Write(buildHelp(model));
}

}  // namespace cli
