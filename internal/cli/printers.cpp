#include "internal/cli/printers.h"

#include <optional>
#include <string>

#include "internal/cli/styles.h"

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

// "A B\n" or "A B C\n": pieces separated by single spaces, as one write.
void writeLine(const term::Writer& w, std::initializer_list<std::string_view> pieces) {
  std::string line;
  bool first = true;
  for (std::string_view p : pieces) {
    if (!first) line += ' ';
    first = false;
    line += p;
  }
  line += '\n';
  static_cast<void>(w.Write(line));
}

}  // namespace

term::Writer NewColourWriter(std::FILE* stream) { return term::Writer::ForStream(stream); }

void InitWriters() {
  if (writers()) return;
  term::Writer out = NewColourWriter(stdout);
  term::Writer err = NewColourWriter(stderr);
  writers().emplace(Writers{out, err});
}

void InitWriters(term::Writer out, term::Writer err) { writers().emplace(Writers{out, err}); }

const term::Writer& StdoutWriter() { return current().out; }
const term::Writer& StderrWriter() { return current().err; }

void PrintVersion(std::string_view version) {
  std::string text = TitleStyle.Render(ProductTitle);
  text += '\n';
  text += MutedStyle.Render("Version:");
  text += ' ';
  text += ValueStyle.Render(version);
  text += "\n\n";
  static_cast<void>(StdoutWriter().Write(text));
}

void PrintError(std::string_view message) {
  writeLine(StderrWriter(), {ErrorStyle.Render("Error:"), message});
}

void PrintWarning(std::string_view message) {
  writeLine(StderrWriter(), {WarningStyle.Render("Warning:"), message});
}

void PrintSuccess(std::string_view message) {
  writeLine(StdoutWriter(), {SuccessStyle.Render("\u2713"), message});
}

void PrintInfo(std::string_view message) {
  writeLine(StdoutWriter(), {MutedStyle.Render("\u2022"), message});
}

void PrintLabelValue(std::string_view label, std::string_view value) {
  writeLine(StdoutWriter(), {MutedStyle.Render(label), value});
}

void PrintSuccessLabel(std::string_view label, std::string_view value) {
  writeLine(StdoutWriter(), {SuccessStyle.Render("\u2713"), MutedStyle.Render(label), value});
}

}  // namespace cli
