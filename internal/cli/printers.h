// The message printers and the two writers all styled output goes through.
//
// Errors and warnings go to standard error, everything else to standard
// output, each through the writer of its stream, which keeps, converts or
// drops the styling for the colour profile detected for that stream. The
// writers are made once (InitWriters, or the first use) and live for the whole
// process; write errors of the printers are ignored.
//
// Every text a printer is given is shown as text: its control characters (C0,
// the line break included, DEL and C1) are written as \xNN, so a title, name,
// path or error from outside can neither steer the terminal nor break the
// printer's one line. The styling the printers add is their own.
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/term/writer.h"

namespace cli {

// The product title: the display name, U+1F5DC and the emoji variation selector.
inline constexpr std::string_view ProductTitle = "Zarvo Encoder \U0001F5DC\uFE0F";

// A writer for stream with the colour profile detected for it: whether it is a
// terminal, and the environment.
term::Writer newColourWriter(std::FILE* stream);

// Makes the standard output's and then the standard error's writer, each with
// its own stream's profile, unless they are made already. The program calls it
// at start-up, before the command line is parsed, so the profiles are fixed then.
void InitWriters();
// Replaces both writers (tests: a memory stream and a chosen profile).
void InitWriters(term::Writer out, term::Writer err);

const term::Writer& stdoutWriter();
const term::Writer& stderrWriter();

// The title in TitleStyle with a blank line under it, "Version:" and the
// version, and an empty line; to standard output.
void PrintVersion(std::string_view version);
// "Error:" or "Warning:", a space, the message and a newline; to standard error.
void PrintError(std::string_view message);
void PrintWarning(std::string_view message);
// "✓" or "•", a space, the message and a newline; to standard output.
void PrintSuccess(std::string_view message);
void PrintInfo(std::string_view message);
// The label in MutedStyle, a space, the value unstyled and a newline.
void PrintLabelValue(std::string_view label, std::string_view value);
// "✓", a space, the label in MutedStyle, a space, the value and a newline.
void PrintSuccessLabel(std::string_view label, std::string_view value);

}  // namespace cli
