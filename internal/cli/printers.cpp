#include "internal/cli/printers.h"

#include <optional>
#include <string>

#include "internal/cli/styles.h"
#include "platform/text/controls.h"

namespace cli {

namespace {

struct Writers {
  term::Writer out;
  term::Writer err;
};

std::optional<Writers>& writers() {
  static std::optional<Writers> w;
  return w;
}

Writers& current() {
  InitWriters();
  return *writers();
}

// One piece of a printed line: a text and the style it is shown in (none: unstyled).
struct Piece {
  const term::Style* style;
  std::string_view text;
};

// The piece as the terminal is to show it. Messages and values come from
// outside (titles, names, paths, errors that quote them): their control
// characters are written as \xNN before any styling is added, so a title
// cannot retitle the window, recolour the terminal or overwrite the line.
// A line break is escaped too: each printer writes exactly one line.
std::string shown(const Piece& piece) {
  std::string escaped = text::EscapeControls(piece.text);
  return piece.style != nullptr ? piece.style->Render(escaped) : escaped;
}

// "A B\n" or "A B C\n": pieces separated by single spaces, as one write.
void writeLine(const term::Writer& w, std::initializer_list<Piece> pieces) {
  std::string line;
  bool first = true;
  for (const Piece& p : pieces) {
    if (!first) line += ' ';
    first = false;
    line += shown(p);
  }
  line += '\n';
  static_cast<void>(w.Write(line));
}

}  // namespace

term::Writer newColourWriter(std::FILE* stream) { return term::Writer::ForStream(stream); }

void InitWriters() {
  if (writers()) return;
  term::Writer out = newColourWriter(stdout);
  term::Writer err = newColourWriter(stderr);
  writers().emplace(Writers{out, err});
}

void InitWriters(term::Writer out, term::Writer err) { writers().emplace(Writers{out, err}); }

const term::Writer& stdoutWriter() { return current().out; }
const term::Writer& stderrWriter() { return current().err; }

void PrintVersion(std::string_view version) {
  std::string text = TitleStyle.Render(ProductTitle);
  text += '\n';
  text += shown({&MutedStyle, "Version:"});
  text += ' ';
  text += shown({&ValueStyle, version});
  text += "\n\n";
  static_cast<void>(stdoutWriter().Write(text));
}

void PrintError(std::string_view message) {
  writeLine(stderrWriter(), {{&ErrorStyle, "Error:"}, {nullptr, message}});
}

void PrintWarning(std::string_view message) {
  writeLine(stderrWriter(), {{&WarningStyle, "Warning:"}, {nullptr, message}});
}

void PrintSuccess(std::string_view message) {
  writeLine(stdoutWriter(), {{&SuccessStyle, "\u2713"}, {nullptr, message}});
}

void PrintInfo(std::string_view message) {
  writeLine(stdoutWriter(), {{&MutedStyle, "\u2022"}, {nullptr, message}});
}

void PrintLabelValue(std::string_view label, std::string_view value) {
  writeLine(stdoutWriter(), {{&MutedStyle, label}, {nullptr, value}});
}

void PrintSuccessLabel(std::string_view label, std::string_view value) {
  writeLine(stdoutWriter(), {{&SuccessStyle, "\u2713"}, {&MutedStyle, label}, {nullptr, value}});
}

}  // namespace cli
