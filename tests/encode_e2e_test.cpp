// Whole runs in plain mode (standard output not a terminal): where the episode
// lands and what it is called, its streams and tags as ffprobe reads them, the
// lines printed around the encode, and what a signal or a failed statistics
// step leaves behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "internal/encoder/testing/media.h"
#include "tests/fixtures.h"
#include "tests/process.h"

namespace e2e {
namespace {

using nlohmann::json;

const json* audioStream(const json& probe) {
  for (const auto& s : probe["streams"]) {
    if (s["codec_type"] == "audio") return &s;
  }
  return nullptr;
}

int videoStreams(const json& probe) {
  int n = 0;
  for (const auto& s : probe["streams"]) n += s["codec_type"] == "video";
  return n;
}

// The tag of a file: in the format's tags for MP3 and AAC, the stream's for Opus.
std::string tag(const json& probe, const std::string& key) {
  // value() rather than operator[]: a const json has no entry to give for a
  // missing key (an Opus file's format has no tags).
  const json none = json::object();
  const json* audio = audioStream(probe);
  for (const json& tags :
       {probe.value("format", none).value("tags", none), audio ? audio->value("tags", none) : none}) {
    if (!tags.is_object()) continue;
    for (const auto& [k, v] : tags.items()) {
      std::string lower = k;
      std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
      if (lower == key) return v.get<std::string>();
    }
  }
  return "";
}

TEST(Encode, NamesPlacesAndTagsTheEpisode) {
  const Media& m = SharedMedia();
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "{md}" is the site's episode file, "{wav}", "{flac}", "{cover}" masters
    std::vector<std::string> mkdirs;
    std::string output;  // relative to the working directory
    std::string codec;
    int channels;
    int rate;
    bool picture;
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<std::string> lines;  // lines of standard output, in this order
  };
  const Case cases[] = {
      {"Hugo defaults",
       {"{wav}", "{md}"},
       {},
       "BWP42.mp3",
       "mp3",
       1,
       44100,
       true,
       {{"title", "42: Pilot"},
        {"artist", "Brenlow"},
        {"album", "Brenlow"},
        {"date", "2024-05"},
        {"track", "42"},
        {"comment", "https://brenlow.show"}},
       {"✓ Ready to encode: {wav} -> MP3", "• Episode: 42 - Pilot", "• Episode markdown: {md}",
        "• Output: BWP42.mp3", "• Encoding mode: Mono 112kbps", "• Input: pcm_s16le 44100㎐ mono",
        "Audio encoded, extracting statistics...", "✓ Complete: BWP42.mp3",
        "• Podcast statistics:", "•   podcast_duration: 00:00:03"}},
      {"Hugo with flags",
       {"{wav}", "{md}", "--artist", "Guest Host", "--title", "Other", "--date", "2023", "--comment", "c"},
       {},
       "guest-host-42.mp3",
       "mp3",
       1,
       44100,
       true,
       {{"title", "42: Other"},
        {"artist", "Guest Host"},
        {"album", "Guest Host"},
        {"date", "2023"},
        {"track", "42"},
        {"comment", "c"}},
       {"• Episode: 42 - Other", "• Output: guest-host-42.mp3"}},
      {"Hugo with the default artist typed and its own number",
       {"{wav}", "{md}", "--artist", "Brenlow", "--album", "Album", "--num", "43"},
       {},
       "BWP43.mp3",
       "mp3",
       1,
       44100,
       true,
       {{"artist", "Brenlow"}, {"album", "Album"}, {"track", "43"}},
       {}},
      {"standalone Opus",
       {"{wav}", "--title", "T", "--num", "7", "--cover", "{cover}", "--format", "opus"},
       {},
       "episode-7.opus",
       "opus",
       1,
       48000,
       false,
       {{"title", "7: T"}, {"track", "7"}},
       {"✓ Ready to encode: {wav} -> OPUS", "• Episode: 7 - T", "• Output: episode-7.opus",
        "• Encoding mode: Mono 32kbps", "Audio encoded, extracting statistics...",
        "✓ Complete: episode-7.opus"}},
      {"standalone keeps 007",
       {"{wav}", "ignored.txt", "--title", "T", "--num", "007", "--cover", "{cover}", "--artist", "Ann Bee"},
       {},
       "ann-bee-007.mp3",
       "mp3",
       1,
       44100,
       true,
       {{"track", "007"}, {"artist", "Ann Bee"}, {"album", "Ann Bee"}},
       {"• Episode: 007 - T", "• Output: ann-bee-007.mp3"}},
      {"stereo AAC into an existing directory",
       {"{flac}", "{md}", "--format", "aac", "--stereo", "--output-path", "out/"},
       {"out"},
       "out/BWP42.m4a",
       "aac",
       2,
       44100,
       true,
       {{"title", "42: Pilot"}},
       {"✓ Ready to encode: {flac} -> AAC", "• Output: out/BWP42.m4a", "• Encoding mode: Stereo 128kbps",
        "• Input: flac 48000㎐ stereo"}},
      {"stereo MP3 into a directory named without a slash",
       {"{flac}", "{md}", "--stereo", "--output-path", "out"},
       {"out"},
       "out/BWP42.mp3",
       "mp3",
       2,
       44100,
       true,
       {},
       {"• Encoding mode: Stereo 192kbps"}},
      {"a new file in an existing directory",
       {"{wav}", "{md}", "--format", "aac", "--output-path", "out/New.M4A"},
       {"out"},
       "out/New.M4A",
       "aac",
       1,
       44100,
       true,
       {},
       {"• Output: out/New.M4A"}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir("encode-e2e");
    std::string md = MakeSite(dir, "ep42.md", EpisodeMarkdown("42", "Pilot"));
    for (const auto& d : c.mkdirs) std::filesystem::create_directories(dir.File(d));
    auto expand = [&](std::string s) {
      for (auto [k, v] : {std::pair<std::string, std::string>{"{md}", md},
                          {"{wav}", m.wav},
                          {"{flac}", m.flacStereo},
                          {"{cover}", m.cover}}) {
        for (auto pos = s.find(k); pos != std::string::npos; pos = s.find(k)) s.replace(pos, k.size(), v);
      }
      return s;
    };
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(expand(a));

    Result run = RunProgram(args, In(dir.Path(), "n\n"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::size_t at = 0;
    for (const auto& l : c.lines) {
      std::string line = "\n" + expand(l) + "\n";
      auto pos = ("\n" + run.out).find(line, at);
      ASSERT_NE(pos, std::string::npos) << "missing or out of order: " << line << "in:\n" << run.out;
      at = pos + 1;
    }
    EXPECT_EQ(run.out.find("\x1b"), std::string::npos) << "styling on a pipe";
    std::string size = std::to_string(std::filesystem::file_size(dir.File(c.output)));
    EXPECT_NE(run.out.find("•   podcast_bytes: " + size + "\n"), std::string::npos) << run.out;
    bool hugo = c.args.size() > 1 && c.args[1] == "{md}";
    EXPECT_EQ(run.out.find("• Episode markdown:") != std::string::npos, hugo);

    auto probe = encoder::testing::Probe(dir.File(c.output));
    ASSERT_TRUE(probe) << probe.error().Message();
    const json* audio = audioStream(*probe);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ((*audio)["codec_name"], c.codec);
    EXPECT_EQ((*audio)["channels"], c.channels);
    EXPECT_EQ((*audio)["sample_rate"], std::to_string(c.rate));
    EXPECT_EQ(videoStreams(*probe), c.picture ? 1 : 0);
    for (const auto& [k, v] : c.tags) EXPECT_EQ(tag(*probe, k), v) << k;
    double duration = std::stod((*probe)["format"]["duration"].get<std::string>());
    EXPECT_NEAR(duration, 3.0, 0.1);
  }
}

TEST(Encode, ReplacesAnEarlierEpisode) {
  const Media& m = SharedMedia();
  testsupport::TempDir dir("encode-e2e");
  std::string md = MakeSite(dir, "ep42.md", EpisodeMarkdown("42", "Pilot"));
  dir.Write("BWP42.mp3", "an earlier episode");
  Result first = RunProgram({m.wav, md}, In(dir.Path(), "n\n"));
  ASSERT_EQ(first.status, 0) << first.err;
  auto bytes = encoder::testing::ReadFile(dir.File("BWP42.mp3"));
  auto probe = encoder::testing::Probe(dir.File("BWP42.mp3"));
  ASSERT_TRUE(probe) << probe.error().Message();
  // A second run over the new file gives the same file again.
  Result second = RunProgram({m.wav, md}, In(dir.Path(), "n\n"));
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(encoder::testing::ReadFile(dir.File("BWP42.mp3")), bytes);
  EXPECT_EQ(Listing(dir.Path()),
            (std::vector<std::string>{"BWP42.mp3", "site", "site/content", "site/content/episodes",
                                      "site/content/episodes/ep42.md", "site/static", "site/static/images",
                                      "site/static/images/cover.png"}));
}

// A signal in plain mode, at once after the plan (before the display has taken
// the signals over) or while the encode runs: the run ends as a cancel, the
// earlier episode at the output path stays byte for byte and nothing else is
// left beside it.
TEST(Encode, SignalLeavesTheEarlierEpisode) {
  const Media& m = SharedMedia();
  const std::pair<int, int> cases[] = {{SIGINT, 0}, {SIGTERM, 0}, {SIGINT, 300}, {SIGTERM, 300}};
  for (auto [sig, delayMs] : cases) {
    SCOPED_TRACE(std::string(strsignal(sig)) + " after " + std::to_string(delayMs) + " ms");
    testsupport::TempDir dir("encode-e2e");
    std::string md = MakeSite(dir, "ep42.md", EpisodeMarkdown("42", "Pilot"));
    dir.Write("BWP42.mp3", "an earlier episode");
    const auto before = Listing(dir.Path());
    RunOptions opts = In(dir.Path());
    opts.signalAfter = "• Input:";
    opts.signalToSend = sig;
    opts.signalDelayMs = delayMs;
    Result run = RunProgram({m.longFlac, md}, opts);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "Error: encoding cancelled\n");
    EXPECT_EQ(run.out.find("Complete:"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Audio encoded"), std::string::npos) << run.out;
    EXPECT_EQ(ReadText(dir.File("BWP42.mp3")), "an earlier episode");
    EXPECT_EQ(Listing(dir.Path()), before);
  }
}

// The encode fails part way (the file system refuses more bytes): the error of
// the encode, status 1, and the earlier episode untouched with nothing beside it.
TEST(Encode, FailedEncodeLeavesTheEarlierEpisode) {
  const Media& m = SharedMedia();
  testsupport::TempDir dir("encode-e2e");
  std::string md = MakeSite(dir, "ep42.md", EpisodeMarkdown("42", "Pilot"));
  dir.Write("BWP42.mp3", "an earlier episode");
  const auto before = Listing(dir.Path());
  RunOptions opts = In(dir.Path());
  opts.fileSizeLimit = 256 * 1024;  // the cover and the first seconds fit, the rest does not
  Result run = RunProgram({m.longFlac, md}, opts);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("Error: encoding failed: ")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  EXPECT_NE(run.out.find("• Input: flac 48000㎐ stereo\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Complete:"), std::string::npos) << run.out;
  EXPECT_EQ(ReadText(dir.File("BWP42.mp3")), "an earlier episode");
  EXPECT_EQ(Listing(dir.Path()), before);
}

// The statistics cannot be taken after a successful encode (the file cannot be
// looked up any more): a warning, status 0, and no front-matter prompt.
TEST(Encode, StatisticsFailingEndsWithZeroAndNoPrompt) {
  const Media& m = SharedMedia();
  testsupport::TempDir dir("encode-e2e");
  std::string md = MakeSite(dir, "ep42.md", EpisodeMarkdown("42", "Pilot"));
  const std::string original = ReadText(md);
  RunOptions opts = In(dir.Path(), "y\n");
  opts.env = {std::string("LD_PRELOAD=") + ZARVO_STATFAIL, "ZARVO_E2E_STAT_FAIL=BWP42.mp3"};
  Result run = RunProgram({m.wav, md}, opts);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(
      run.err,
      "Warning: Could not extract file statistics: failed to stat file: stat BWP42.mp3: no such file or "
      "directory\n");
  EXPECT_NE(run.out.find("✓ Complete: BWP42.mp3\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("Podcast statistics"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("[y/N]"), std::string::npos) << run.out;
  EXPECT_EQ(ReadText(md), original);
  EXPECT_TRUE(Exists(dir.File("BWP42.mp3")));
}

// Masters that give no audio: the run fails as an encode does, with status 1,
// and the earlier episode stays byte for byte with nothing left beside it.
// Masters of one second and of one frame still give an episode that ffprobe
// opens, with a duration.
TEST(Encode, NoAudioFailsAndShortMastersPlay) {
  const Media& m = SharedMedia();
  testsupport::TempDir masters("encode-e2e-masters");
  struct Case {
    const char* name;
    std::uint32_t rate, samples;
    std::string format, output;
    std::string error;  // "%s": the master's path in quotes; "" when the run succeeds
  };
  const Case cases[] = {
      {"empty data chunk", 44100, 0, "mp3", "ep.mp3", "no audio decoded from %s"},
      {"one sample to Opus", 44100, 1, "opus", "ep.opus", "no audio encoded from %s"},
      {"1 Hz", 1, 3, "mp3", "ep.mp3", "no audio encoded from %s"},
      {"one second", 44100, 44100, "mp3", "ep.mp3", ""},
      {"one frame", 44100, 1152, "mp3", "ep.mp3", ""},
      {"one frame to Opus", 48000, 960, "opus", "ep.opus", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string master = masters.File("master" + std::to_string(++n) + ".wav");
    ASSERT_FALSE(encoder::testing::WritePCMWav(master, c.rate, c.samples));
    testsupport::TempDir dir("encode-e2e");
    dir.Write(c.output, "an earlier episode");
    const auto before = Listing(dir.Path());
    Result run = RunProgram({master, "--title", "T", "--num", "1", "--cover", m.cover, "--format", c.format,
                             "--output-path", c.output},
                            In(dir.Path()));
    if (!c.error.empty()) {
      std::string want = c.error;
      want.replace(want.find("%s"), 2, "\"" + master + "\"");
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "Error: encoding failed: " + want + "\n");
      EXPECT_EQ(run.out.find("Complete:"), std::string::npos) << run.out;
      EXPECT_EQ(ReadText(dir.File(c.output)), "an earlier episode");
      EXPECT_EQ(Listing(dir.Path()), before);
      continue;
    }
    ASSERT_EQ(run.status, 0) << run.err;
    auto probe = encoder::testing::Probe(dir.File(c.output));
    ASSERT_TRUE(probe) << probe.error().Message();
    const json* audio = audioStream(*probe);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ((*audio)["codec_name"], c.format);
    EXPECT_GT(std::stod((*probe)["format"]["duration"].get<std::string>()), 0.0);
  }
}

}  // namespace
}  // namespace e2e
