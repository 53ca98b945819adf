// The styled help: its rows from the parser's model, its exact text once the
// styling is removed, and the styling kept for a colour terminal.
#include "internal/cli/help.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "internal/cli/help_internal.h"
#include "platform/term/writer.h"

namespace cli {
namespace {

HelpModel model() {
  HelpModel m;
  m.Name = "prog";
  m.Description = "Does things.";
  m.Arguments = {{"in", false, "Input"}, {"out", true, ""}};
  m.Flags = {
      {"help", 'h', false, true, "", false, "", "Show help."},
      {"level", 'l', false, false, "n", true, "3", "Level"},
      {"secret", 0, true, false, "", false, "", "Hidden"},
      {"quiet", 0, false, true, "ignored", false, "", ""},
      {"name", 0, false, false, "", false, "", "Name"},
  };
  return m;
}

TEST(HelpRows, FromTheModel) {
  auto args = getArguments(model());
  ASSERT_EQ(args.size(), 2u);
  EXPECT_EQ(args[0].name, "[<in>]");
  EXPECT_EQ(args[0].help, "Input");
  EXPECT_EQ(args[1].name, "<out>");

  auto flags = getFlags(model());
  ASSERT_EQ(flags.size(), 4u);  // the fixed help row; the parser's help and the hidden flag are left out
  EXPECT_EQ(flags[0].flags, "-h, --help");
  EXPECT_EQ(flags[0].help, "Show context-sensitive help.");
  EXPECT_EQ(flags[1].flags, "-l, --level=N");
  EXPECT_EQ(flags[1].defaultVal, "3");
  EXPECT_EQ(flags[2].flags, "--quiet");  // a switch shows no placeholder
  EXPECT_EQ(flags[3].flags, "--name");
  EXPECT_EQ(flags[3].defaultVal, "");
}

std::string printed(term::Profile profile) {
  std::FILE* f = std::tmpfile();
  HelpModel m = model();
  m.Stdout = f;
  std::string text = term::Convert(buildHelp(m), profile);
  std::fclose(f);
  return text;
}

TEST(HelpText, PlainLines) {
  EXPECT_EQ(printed(term::Profile::Ascii),
            "Zarvo Encoder 🗜️\n"
            "\n"
            "Does things.\n"
            "\n"
            "\n"
            "Usage:\n"
            "  Hugo mode:\n"
            "    prog <audio-file> <episode-md> [flags]\n"
            "  Standalone mode:\n"
            "    prog <audio-file> --title TEXT --num NUMBER --cover PATH [flags]\n"
            "\n"
            "\n"
            "Arguments:\n"
            "  [<in>]  Input\n"
            "  <out>\n"
            "\n"
            "\n"
            "Flags:\n"
            "  -h, --help  Show context-sensitive help.\n"
            "  -l, --level=N  Level (default: 3)\n"
            "  --quiet\n"
            "  --name  Name\n"
            "\n");
}

TEST(HelpText, StyledForAColourTerminal) {
  std::string text = printed(term::Profile::TrueColor);
  // Flag names in bold cyan, the default note in italic slate grey.
  EXPECT_NE(text.find("\x1b[1;38;2;0;255;255m--name"), std::string::npos) << text;
  EXPECT_NE(text.find("(default: 3)"), std::string::npos);
  EXPECT_NE(text.find("38;2;119;136;153"), std::string::npos);
}

TEST(StyledHelpPrinter, WritesToTheModelsStream) {
  std::FILE* f = std::tmpfile();
  HelpModel m = model();
  m.Stdout = f;
  EXPECT_FALSE(StyledHelpPrinter({}, m));
  std::rewind(f);
  char buf[64] = {};
  ASSERT_GT(std::fread(buf, 1, sizeof buf - 1, f), 0u);
  std::fclose(f);
  // A file is no terminal: the help arrives without styling.
  EXPECT_TRUE(std::string(buf).starts_with("Zarvo Encoder 🗜️\n\nDoes things.\n")) << buf;

  std::FILE* readOnly = std::fopen("/dev/null", "r");
  m.Stdout = readOnly;
  EXPECT_TRUE(StyledHelpPrinter({}, m));
  std::fclose(readOnly);
}

}  // namespace
}  // namespace cli
