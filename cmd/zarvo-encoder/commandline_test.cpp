// The command-line adapter: what reaches the options record, the parser's own
// error messages and exit statuses, and the model handed to the help printer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cmd/zarvo-encoder/commandline.h"

namespace app {
namespace {

// A parse with its streams captured in temporary files and the help printer
// counting its calls.
struct Parsed {
  CommandLine record;
  // Empty when the program should go on to dispatch; otherwise the exit status. A value of 0 is
  // therefore different from no value.
  std::optional<int> status;
  std::string out, err;
  int helpCalls = 0;
  cli::HelpModel model;
};

// Rewinds first because the writes left the position at the end. It also closes the file, which
// deletes a tmpfile, so each stream can be drained only once.
std::string drain(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

// Runs the real parser with both streams redirected, then copies everything a test may check into
// the result, since the settings and the outcome end with this function.
Parsed parse(const std::vector<std::string>& args) {
  Parsed p;
  ParseSettings settings;
  settings.Name = "zarvo-encoder";
  settings.Description = "desc";
  settings.Stdout = std::tmpfile();
  settings.Stderr = std::tmpfile();
  // Captures p by reference, which holds because the printer is called only while parseCommandLine
  // runs below. Writing through m.Stdout also checks that the model carries the stream from the
  // settings.
  settings.Printer = [&p](const cli::HelpOptions&, const cli::HelpModel& m) {
    ++p.helpCalls;
    std::fputs("HELP\n", m.Stdout);
    // An error without content counts as success, so the help path goes on to status 0.
    return errors::Error();
  };
  ParseOutcome outcome = parseCommandLine(args, p.record, settings);
  p.status = outcome.ExitStatus;
  p.model = outcome.Context.Model();
  // Read only after the parse, when nothing more will be written to the streams.
  p.out = drain(settings.Stdout);
  p.err = drain(settings.Stderr);
  return p;
}

TEST(ParseCommandLine, FillsTheRecord) {
  // Mixes the two ways of giving a value, "--num 7" and "--title=Pilot", and repeats --num after
  // other flags.
  Parsed p = parse({"a.wav",         "ep.md",     "--num",    "7",       "--title=Pilot",
                    "--artist",      "A",         "--album",  "B",       "--date",
                    "2024-01-02",    "--comment", "c",        "--cover", "c.png",
                    "--output-path", "out/",      "--format", "opus",    "--stereo",
                    "--num",         "8"});
  // Stops the test here on failure and shows the parser's own error text, which explains more than
  // a row of mismatched fields.
  ASSERT_FALSE(p.status) << p.err;
  const CommandLine& r = p.record;
  EXPECT_EQ(r.AudioFile, "a.wav");
  EXPECT_EQ(r.EpisodeMD, "ep.md");
  EXPECT_EQ(r.Num, "8");  // the last occurrence wins
  EXPECT_EQ(r.Title, "Pilot");
  EXPECT_EQ(r.Artist, "A");
  EXPECT_EQ(r.Album, "B");
  EXPECT_EQ(r.Date, "2024-01-02");
  EXPECT_EQ(r.Comment, "c");
  EXPECT_EQ(r.Cover, "c.png");
  EXPECT_EQ(r.OutputPath, "out/");
  EXPECT_EQ(r.Format, "opus");
  EXPECT_TRUE(r.Stereo);
  EXPECT_FALSE(r.Version);
  EXPECT_EQ(p.helpCalls, 0);
}

TEST(ParseCommandLine, DefaultsAndValueForms) {
  // Neither positional argument is required by the parser, so an empty line parses and leaves the
  // record's defaults.
  Parsed none = parse({});
  ASSERT_FALSE(none.status);
  EXPECT_EQ(none.record.AudioFile, "");
  EXPECT_EQ(none.record.Format, "mp3");
  EXPECT_FALSE(none.record.Stereo);

  // A token after a text flag is its value even with a leading dash, so "-5" isn't reported as an
  // unknown flag.
  Parsed negative = parse({"a.wav", "--num", "-5"});
  ASSERT_FALSE(negative.status) << negative.err;
  EXPECT_EQ(negative.record.Num, "-5");  // checked later by the workflow

  // The "--" itself is dropped, and both dashed names after it fill the positional arguments in
  // order.
  Parsed dashed = parse({"--", "-odd.wav", "--x.md"});
  ASSERT_FALSE(dashed.status) << dashed.err;
  EXPECT_EQ(dashed.record.AudioFile, "-odd.wav");
  EXPECT_EQ(dashed.record.EpisodeMD, "--x.md");
}

TEST(ParseCommandLine, ErrorsPrintHelpBlankLineAndErrorLine) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The format is checked after parsing but before help is answered. In the last case "--format="
  // is split into "--format" and an empty value, "-h" remains a flag, and the empty format is then
  // refused.
  const Case cases[] = {
      {{"a", "b", "c"}, "unexpected argument c"},
      {{"a", "--bogus"}, "unknown flag --bogus"},
      {{"a", "--bogus=1"}, "unknown flag --bogus"},
      {{"a", "-x"}, "unknown flag -x"},
      {{"a", "--format", "wav"}, "--format must be one of \"mp3\",\"opus\",\"aac\" but got \"wav\""},
      {{"a", "--format=MP3"}, "--format must be one of \"mp3\",\"opus\",\"aac\" but got \"MP3\""},
      {{"a", "--num"}, "missing value for --num"},
      // after "--" every argument is positional, a surplus one included
      {{"a", "--", "b", "c"}, "unexpected argument c"},
      {{"--", "a", "b", "-x"}, "unexpected argument -x"},
      {{"--", "a", "b", "--"}, "unexpected argument --"},
      {{"a", "b", "--bogus", "--", "c"}, "unknown flag --bogus"},
      // the help flag does not hide an error elsewhere on the line
      {{"a", "b", "c", "-h"}, "unexpected argument c"},
      {{"--bogus", "--help"}, "unknown flag --bogus"},
      {{"--help", "--format", "wav"}, "--format must be one of \"mp3\",\"opus\",\"aac\" but got \"wav\""},
      {{"--format=", "-h"}, "--format must be one of \"mp3\",\"opus\",\"aac\" but got \"\""},
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.status, std::optional<int>(kExitUsage)) << c.message;
    // Exactly one call, even where the line also contains a help flag: the error path prints the
    // help and returns before the help branch.
    EXPECT_EQ(p.helpCalls, 1) << c.message;
    // "HELP" and its newline come from the printer; the second newline is the blank line that the
    // error path writes to standard output.
    EXPECT_EQ(p.out, "HELP\n\n") << c.message;
    EXPECT_EQ(p.err, "zarvo-encoder: error: " + c.message + "\n");
  }
}

TEST(ParseCommandLine, HelpFlagPrintsHelpAndEndsWithZero) {
  // Help may stand anywhere among valid arguments, and repeating it still prints it once.
  const std::vector<std::string> lines[] = {{"-h"},
                                            {"a.wav", "--help"},
                                            {"a.wav", "b.md", "--format", "opus", "-h", "--stereo"},
                                            {"--help", "--help"}};
  for (const auto& args : lines) {
    Parsed p = parse(args);
    // Compared with an optional holding 0, because an empty status would mean that the program
    // carries on.
    EXPECT_EQ(p.status, std::optional<int>(0)) << args.back();
    EXPECT_EQ(p.helpCalls, 1);
    // No blank line follows here, since only the error path adds one.
    EXPECT_EQ(p.out, "HELP\n");
    EXPECT_EQ(p.err, "");
  }
  // A help flag that is another flag's value, or comes after "--", is no request for help.
  Parsed value = parse({"a.wav", "--title", "-h"});
  // "--title" marks the next token as its value, so "-h" reaches the title and the parse ends
  // without a status.
  EXPECT_FALSE(value.status);
  EXPECT_EQ(value.record.Title, "-h");
  Parsed positional = parse({"a.wav", "--", "--help"});
  EXPECT_FALSE(positional.status);
  EXPECT_EQ(positional.record.EpisodeMD, "--help");
}

// "--name=" gives the flag the empty value; the next argument stays what it is.
TEST(ParseCommandLine, EmptyValueAfterEquals) {
  struct Case {
    std::vector<std::string> args;
    CommandLine want;
  };
  // Builds the expected record from the defaults plus the audio file, so each case names only what
  // differs. An empty edit means that the flag with the empty value left its field empty.
  auto line = [](auto edit) {
    CommandLine r;
    r.AudioFile = "a.wav";
    edit(r);
    return r;
  };
  const Case cases[] = {
      {{"a.wav", "--album=", "--stereo"}, line([](CommandLine& r) { r.Stereo = true; })},
      {{"a.wav", "--comment=", "--output-path", "out/"}, line([](CommandLine& r) { r.OutputPath = "out/"; })},
      {{"a.wav", "--title=", "b.md"}, line([](CommandLine& r) { r.EpisodeMD = "b.md"; })},
      {{"a.wav", "--num=7", "--num="}, line([](CommandLine&) {})},
      {{"a.wav", "--num=", "--num=7"}, line([](CommandLine& r) { r.Num = "7"; })},
      {{"--artist=", "a.wav"}, line([](CommandLine&) {})},
      // the value of the flag before it, and an argument after "--", are taken as typed
      {{"a.wav", "--title", "--album=", "--date=", "2024"}, line([](CommandLine& r) {
         // "--album=" is the value of "--title" and isn't split. "--date=" after it is split into
         // the flag and an empty value, which leaves "2024" as the second positional argument.
         r.Title = "--album=";
         r.EpisodeMD = "2024";
       })},
      {{"--", "a.wav", "--cover="}, line([](CommandLine& r) { r.EpisodeMD = "--cover="; })},
  };
  for (const Case& c : cases) {
    std::string name;
    // Joins the arguments into a label, so that a failure inside the loop tells which case it
    // belongs to.
    for (const auto& a : c.args) name += a + " ";
    Parsed p = parse(c.args);
    ASSERT_FALSE(p.status) << name << p.err;
    const CommandLine& r = p.record;
    EXPECT_EQ(r.AudioFile, c.want.AudioFile) << name;
    EXPECT_EQ(r.EpisodeMD, c.want.EpisodeMD) << name;
    EXPECT_EQ(r.Num, c.want.Num) << name;
    EXPECT_EQ(r.Title, c.want.Title) << name;
    EXPECT_EQ(r.Artist, c.want.Artist) << name;
    EXPECT_EQ(r.Album, c.want.Album) << name;
    EXPECT_EQ(r.Date, c.want.Date) << name;
    EXPECT_EQ(r.Comment, c.want.Comment) << name;
    EXPECT_EQ(r.Cover, c.want.Cover) << name;
    EXPECT_EQ(r.OutputPath, c.want.OutputPath) << name;
    EXPECT_EQ(r.Stereo, c.want.Stereo) << name;
  }
}

TEST(FormatErrorLine, IndentsFurtherLines) {
  // The prefix "zarvo-encoder: error: " is 22 characters wide, so the second line starts with 22
  // spaces. The closing newline is added by the function.
  EXPECT_EQ(formatErrorLine("zarvo-encoder", "one\ntwo"),
            "zarvo-encoder: error: one\n                      two\n");
}

TEST(HelpModel, FollowsTheDeclaration) {
  Parsed p = parse({});
  // Positional arguments go into a list of their own and don't appear among the flags checked
  // below.
  ASSERT_EQ(p.model.Arguments.size(), 2u);
  EXPECT_EQ(p.model.Arguments[0].Name, "audio-file");
  EXPECT_FALSE(p.model.Arguments[0].Required);
  EXPECT_EQ(p.model.Arguments[1].Name, "episode-md");
  EXPECT_EQ(p.model.Arguments[1].Help, "Path to episode markdown file (Hugo mode)");

  std::vector<std::string> names;
  for (const auto& f : p.model.Flags) {
    names.push_back(f.Name);
    // Only help declares a short name; the others report 0.
    EXPECT_EQ(f.Short, f.Name == "help" ? 'h' : 0) << f.Name;
    EXPECT_FALSE(f.Hidden) << f.Name;
    // A default appears only where the declaration captures it, which is done for --format alone.
    EXPECT_EQ(f.HasDefault, f.Name == "format") << f.Name;
    // Switches are recognised by taking no value; the remaining flags each expect one.
    EXPECT_EQ(f.IsSwitch, f.Name == "help" || f.Name == "stereo" || f.Name == "version") << f.Name;
    EXPECT_EQ(f.Placeholder, "") << f.Name;
  }
  // The order is that of declaration. Help comes first because the parser adds it before the other
  // flags, so moving a declaration changes this list and the index used below.
  const std::vector<std::string> want = {"help",    "num",   "title",       "artist", "album",  "date",
                                         "comment", "cover", "output-path", "format", "stereo", "version"};
  EXPECT_EQ(names, want);
  EXPECT_EQ(p.model.Flags[9].Default, "mp3");
}

}  // namespace
}  // namespace app
