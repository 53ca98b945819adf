// The program's command line end to end: help, version, the parser's errors and
// the checks that come before any encode, each with its exit status, its
// standard output and standard error, and nothing written where it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "internal/encoder/testing/media.h"
#include "tests/fixtures.h"
#include "tests/process.h"

namespace e2e {
namespace {

// The help with its styling removed, as every route to it prints it.
constexpr std::string_view kHelp =
    "Zarvo Encoder 🗜️\n"
    "\n"
    "Drop the mix, ship the show—metadata, cover art, and all.\n"
    "\n"
    "\n"
    "Usage:\n"
    "  Hugo mode:\n"
    "    zarvo-encoder <audio-file> <episode-md> [flags]\n"
    "  Standalone mode:\n"
    "    zarvo-encoder <audio-file> --title TEXT --num NUMBER --cover PATH [flags]\n"
    "\n"
    "\n"
    "Arguments:\n"
    "  [<audio-file>]  Path to audio file (WAV, FLAC)\n"
    "  [<episode-md>]  Path to episode markdown file (Hugo mode)\n"
    "\n"
    "\n"
    "Flags:\n"
    "  -h, --help  Show context-sensitive help.\n"
    "  --num  Episode number\n"
    "  --title  Episode title\n"
    "  --artist  Artist name (defaults to 'Brenlow' in Hugo mode)\n"
    "  --album  Album name (defaults to artist value if omitted)\n"
    "  --date  Release date (YYYY-MM-DD format)\n"
    "  --comment  Comment URL (defaults to 'https://brenlow.show' in Hugo mode)\n"
    "  --cover  Cover art path\n"
    "  --output-path  Output file or directory path\n"
    "  --format  Output format: mp3, aac, or opus (default: mp3)\n"
    "  --stereo  Encode as stereo at the format's stereo bitrate (default: mono)\n"
    "  --version  Show version information\n"
    "\n";

// Compared with the whole of standard output, so a change of the program's version has to be made
// here as well.
constexpr std::string_view kVersionBanner = "Zarvo Encoder 🗜️\n\nVersion: 0.6.0\n\n";

// Three outcomes share the same help text. Asked for, it ends with status 0. A line that parses
// but names no audio file gives status 1 and an "Error:" line. A line that does not parse gives
// status 80, one more newline after the help and an error that starts with the program's name.
TEST(Help, IdenticalOnEveryRoute) {
  testsupport::TempDir dir("cli-e2e");
  struct Route {
    std::vector<std::string> args;
    int status;
    std::string out;  // the whole of standard output
    std::string err;  // the whole of standard error
  };
  // The a.wav named here does not exist in the working directory, so these rows also show that the
  // help and the parser's errors come before any look at the file. After "--" the arguments are
  // still counted: a and b fill the two places and c is one too many.
  const Route routes[] = {
      {{"-h"}, 0, std::string(kHelp), ""},
      {{"--help"}, 0, std::string(kHelp), ""},
      {{"a.wav", "--help", "--format", "mp3"}, 0, std::string(kHelp), ""},
      {{}, 1, std::string(kHelp), "Error: audio file argument is required\n"},
      {{"--num", "3"}, 1, std::string(kHelp), "Error: audio file argument is required\n"},
      {{"a", "b", "c"}, 80, std::string(kHelp) + "\n", "zarvo-encoder: error: unexpected argument c\n"},
      {{"a.wav", "--bogus"}, 80, std::string(kHelp) + "\n", "zarvo-encoder: error: unknown flag --bogus\n"},
      {{"a.wav", "--format", "wav"},
       80,
       std::string(kHelp) + "\n",
       "zarvo-encoder: error: --format must be one of \"mp3\",\"opus\",\"aac\" but got \"wav\"\n"},
      {{"a.wav", "--title"},
       80,
       std::string(kHelp) + "\n",
       "zarvo-encoder: error: missing value for --title\n"},
      // the help flag on a line that does not parse: the error, not the help alone
      {{"a", "b", "c", "-h"}, 80, std::string(kHelp) + "\n", "zarvo-encoder: error: unexpected argument c\n"},
      {{"--bogus", "--help"}, 80, std::string(kHelp) + "\n", "zarvo-encoder: error: unknown flag --bogus\n"},
      {{"--format", "wav", "--help"},
       80,
       std::string(kHelp) + "\n",
       "zarvo-encoder: error: --format must be one of \"mp3\",\"opus\",\"aac\" but got \"wav\"\n"},
      {{"a", "--", "b", "c"}, 80, std::string(kHelp) + "\n", "zarvo-encoder: error: unexpected argument c\n"},
  };
  for (const Route& r : routes) {
    std::string name = r.args.empty() ? "(none)" : r.args.back();
    Result run = RunProgram(r.args, In(dir.Path()));
    EXPECT_EQ(run.status, r.status) << name;
    EXPECT_EQ(run.out, r.out) << name;
    EXPECT_EQ(run.err, r.err) << name;
  }
  // Checked once after all the routes, as none of them may create a file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(Help, FailedWriteIsAnError) {
  RunOptions opts;
  // On Linux each write to /dev/full fails with "no space left on device", which gives a write
  // error without filling a disk.
  opts.stdoutFile = "/dev/full";
  Result run = RunProgram({"--help"}, opts);
  EXPECT_EQ(run.status, 80);
  EXPECT_EQ(run.err, "zarvo-encoder: error: write failed: no space left on device\n");
}

TEST(Help, StyledOnATerminalProfile) {
  // Forced colour: the same lines with escape sequences around the styled parts.
  RunOptions opts;
  // NO_COLOR is given the empty value, which by its convention counts as not set, so it does not
  // work against the forced colour.
  opts.env = {"CLICOLOR_FORCE=1", "COLORTERM=truecolor", "NO_COLOR="};
  Result run = RunProgram({"--help"}, opts);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\x1b["), std::string::npos);
  // The description must stay in one piece, with no escape sequence inside it.
  EXPECT_NE(run.out.find("Show context-sensitive help."), std::string::npos);
}

TEST(Version, BannerWhateverElseIsGiven) {
  // The second line names a missing audio file, which without --version ends with status 1: the
  // banner comes before the file checks, wherever the flag stands on the line.
  const std::vector<std::string> lines[] = {
      {"--version"},
      {"missing.wav", "--version", "--format", "opus", "--stereo"},
      {"--version", "a.wav", "b.md"},
  };
  for (const auto& args : lines) {
    Result run = RunProgram(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, kVersionBanner);
    EXPECT_EQ(run.err, "");
  }
}

// "--name=" is the flag with the empty value: the argument after it keeps its
// own meaning (a switch stays a switch, a flag keeps its value).
TEST(EmptyValue, LeavesTheNextArgumentAlone) {
  const Media& m = SharedMedia();
  testsupport::TempDir dir("cli-e2e");
  // The directory has to exist beforehand, because a missing output directory is an error of its
  // own.
  std::filesystem::create_directories(dir.File("out"));
  // Each empty value stands directly before another flag. If "--album=" took the next argument,
  // the album would be "--stereo" and the episode mono; if "--comment=" did, "out/" would lose its
  // flag and the episode would not land there.
  Result run = RunProgram({m.wav, "--title", "T", "--num", "5", "--cover", m.cover, "--artist", "Ann",
                           "--album=", "--stereo", "--comment=", "--output-path", "out/"},
                          In(dir.Path()));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Artist Ann and number 5 give the name ann-5.mp3, and finding it under out/ shows that
  // --output-path kept its value.
  std::string episode = dir.File("out/ann-5.mp3");
  ASSERT_TRUE(Exists(episode)) << run.out;
  auto probe = encoder::testing::Probe(episode);
  ASSERT_TRUE(probe) << probe.error().Message();
  const auto& tags = (*probe)["format"]["tags"];
  EXPECT_EQ(tags.value("album", ""), "Ann");  // the empty album falls back to the artist
  // The default comment URL belongs to Hugo mode, so a standalone run with an empty comment writes
  // no such tag.
  EXPECT_FALSE(tags.contains("comment"));
  bool stereo = false;
  // The codec type is tested first because the cover art is a video stream with no channel count,
  // and operator[] on a const json must not be given a missing key.
  for (const auto& s : (*probe)["streams"]) stereo |= s["codec_type"] == "audio" && s["channels"] == 2;
  EXPECT_TRUE(stereo) << probe->dump();

  // An empty title is a missing title, not the title "--num".
  Result noTitle = RunProgram({m.wav, "--title=", "--num", "5", "--cover", m.cover}, In(dir.Path()));
  // Status 1 and not 80: the parser accepts an empty value, and the check for standalone mode
  // refuses it.
  EXPECT_EQ(noTitle.status, 1);
  EXPECT_EQ(noTitle.err, "Error: standalone mode requires --title flag\n");
}

// The checks before the encode: each fails with one "Error:" line, status 1
// and nothing new in the working directory.
TEST(Checks, FailBeforeAnythingIsWritten) {
  const Media& m = SharedMedia();
  testsupport::TempDir dir("cli-e2e");
  // The working directory gets one valid episode and several spoiled ones, so that a row can fail
  // at the chosen step while the steps before it pass.
  std::string md = MakeSite(dir, "ep42.md", EpisodeMarkdown("42", "Pilot"));
  std::string badMd = dir.Write("site/content/episodes/bad.md", "no front matter here\n");
  std::string badNum = dir.Write("site/content/episodes/badnum.md", EpisodeMarkdown("x1", "Pilot"));
  std::string noCover = dir.Write("site/content/episodes/nocover.md",
                                  "---\ntitle: T\nepisode: 3\nepisode_image: \"/images/none.png\"\n---\n");
  // The file exists and has an audio extension, so the run gets past the earlier checks and fails
  // only when the input is opened.
  std::string textAudio = dir.Write("notaudio.wav", "this is not audio\n");
  // An existing file for the extension check; its text is compared at the end to show that it was
  // not overwritten.
  dir.Write("out.opus", "an earlier episode");

  // Paths known only at run time, keyed by the placeholders that the table of cases uses.
  std::map<std::string, std::string> vars = {
      {"{wav}", m.wav},   {"{cover}", m.cover}, {"{wide}", m.wideCover}, {"{md}", md},
      {"{badmd}", badMd}, {"{badnum}", badNum}, {"{nocover}", noCover},  {"{text}", textAudio}};
  // Takes the arguments by value, so the table keeps its placeholders. In each argument the first
  // occurrence of a key is replaced, which is enough as a placeholder here stands for a whole
  // argument.
  auto expand = [&](std::vector<std::string> args) {
    for (auto& a : args) {
      for (const auto& [k, v] : vars) {
        if (auto pos = a.find(k); pos != std::string::npos) a.replace(pos, k.size(), v);
      }
    }
    return args;
  };

  struct Case {
    const char* name;
    std::vector<std::string> args;
    // Left empty when only the start of the message is fixed; such a row needs an entry in
    // errPrefixes, or it would demand an empty standard error.
    std::string err;  // the whole of standard error
  };
  // Many rows pass one check more than the row before and so pin the order of the checks: the
  // audio file first, then title, number, cover flag and cover file in standalone mode. The second
  // argument picks the mode: notes.txt is ignored and the run is standalone, while gone.MD is
  // taken as an episode file, whatever the case of its extension.
  const Case cases[] = {
      {"missing audio before workflow checks",
       {"missing.wav"},
       "Error: audio file not accessible: stat missing.wav: no such file or directory\n"},
      {"missing audio in Hugo mode",
       {"missing.wav", "nowhere.md"},
       "Error: audio file not accessible: stat missing.wav: no such file or directory\n"},
      {"no title, no num", {"{wav}"}, "Error: standalone mode requires --title flag\n"},
      {"ignored second argument",
       {"{wav}", "notes.txt", "--num", "1"},
       "Error: standalone mode requires --title flag\n"},
      {"no num", {"{wav}", "--title", "T"}, "Error: standalone mode requires --num flag (episode number)\n"},
      {"negative num",
       {"{wav}", "--title", "T", "--num", "-5"},
       "Error: invalid --num flag: invalid episode number \"-5\": must be a non-negative integer\n"},
      {"num not a number",
       {"{wav}", "--title", "T", "--num=4.2"},
       "Error: invalid --num flag: invalid episode number \"4.2\": must be a non-negative integer\n"},
      {"no cover",
       {"{wav}", "--title", "T", "--num", "1"},
       "Error: standalone mode requires --cover flag (cover art path)\n"},
      {"cover missing",
       {"{wav}", "--title", "T", "--num", "1", "--cover", "gone.png"},
       "Error: cover art not accessible: stat gone.png: no such file or directory\n"},
      {"the second argument is exactly .md",
       {"{wav}", ".md"},
       "Error: episode file not accessible: stat .md: no such file or directory\n"},
      {"episode file missing",
       {"{wav}", "gone.MD"},
       "Error: episode file not accessible: stat gone.MD: no such file or directory\n"},
      {"Hugo cover missing",
       {"{wav}", "{md}", "--cover", "gone.png"},
       "Error: cover art not accessible: stat gone.png: no such file or directory\n"},
      {"front matter missing",
       {"{wav}", "{badmd}"},
       "Error: failed to parse episode metadata: invalid frontmatter: the file must begin with a '---' "
       "line\n"},
      {"front matter number invalid",
       {"{wav}", "{badnum}"},
       "Error: failed to parse episode metadata: invalid episode field: invalid episode number \"x1\": must "
       "be "
       "a non-negative integer\n"},
      {"Hugo num flag invalid",
       {"{wav}", "{md}", "--num", "-1"},
       "Error: invalid episode number: invalid episode number \"-1\": must be a non-negative integer\n"},
      {"Hugo cover unresolvable", {"{wav}", "{nocover}"}, ""},  // message checked by prefix below
      {"output directory missing",
       {"{wav}", "{md}", "--output-path", "nothere/"},
       "Error: Failed to resolve output path: output directory does not exist: nothere/\n"},
      {"output parent missing",
       {"{wav}", "{md}", "--output-path", "a/b/c.mp3"},
       "Error: Failed to resolve output path: output directory does not exist: a/b\n"},
      {"cover not square", {"{wav}", "{md}", "--cover", "{wide}"}, ""},
      {"wrong extension on a new file",
       {"{wav}", "{md}", "--output-path", "new.m4a"},
       "Error: failed to create encoder: output path extension \".m4a\" does not match mp3 format extension "
       "\".mp3\"\n"},
      {"no extension",
       {"{wav}", "{md}", "--output-path", "ep"},
       "Error: failed to create encoder: output path extension \"\" does not match mp3 format extension "
       "\".mp3\"\n"},
      {"wrong extension on an existing file",
       {"{wav}", "{md}", "--output-path", "out.opus"},
       "Error: failed to create encoder: output path extension \".opus\" does not match mp3 format extension "
       "\".mp3\"\n"},
      {"input is not audio", {"{text}", "{md}"}, ""},
  };
  // The keys must match the case names in the table exactly, since the loop looks them up by name.
  const std::map<std::string, std::string> errPrefixes = {
      {"Hugo cover unresolvable", "Error: failed to resolve cover art: "},
      {"cover not square", "Error: failed to process cover art: "},
      {"input is not audio", "Error: failed to initialize encoder: failed to open input: "},
  };

  // Lists each entry with its size, so a new, removed or resized file shows up. Directories count
  // as 0 because file_size is meant for regular files, and the names are sorted because directory
  // iteration has no fixed order.
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Path())) {
      names.push_back(e.path().string() + ":" + std::to_string(e.is_regular_file() ? e.file_size() : 0));
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  // Taken once, after all the input files are written; each run is held against this same state.
  const auto before = listing();
  for (const Case& c : cases) {
    Result run = RunProgram(expand(c.args), In(dir.Path()));
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.err;
    if (auto it = errPrefixes.find(c.name); it != errPrefixes.end()) {
      // FFmpeg may log its own reason first; the program's one error line comes last.
      auto line = run.err.rfind("Error: ");
      // Has to stop the test here, since compare() throws when its start position is past the end
      // of the string.
      ASSERT_NE(line, std::string::npos) << c.name << ": " << run.err;
      // Compares just as many characters as the prefix has; the rest of the line is left open.
      EXPECT_EQ(run.err.compare(line, it->second.size(), it->second), 0) << c.name << ": " << run.err;
      // The first and the last "Error: " must be at the same place, which means the program
      // reported exactly one.
      EXPECT_EQ(run.err.find("Error: "), line) << c.name << ": " << run.err;
      EXPECT_TRUE(run.err.ends_with("\n")) << c.name;
    } else {
      EXPECT_EQ(run.err, c.err) << c.name;
    }
    // The closing line of a successful encode must not appear on standard output either.
    EXPECT_EQ(run.out.find("Complete:"), std::string::npos) << c.name;
    EXPECT_EQ(listing(), before) << c.name;
  }
  // The listing sees names and sizes only, so a rewrite of the same length would pass it; the text
  // itself settles that.
  EXPECT_EQ(ReadText(dir.File("out.opus")), "an earlier episode");
}

}  // namespace
}  // namespace e2e
