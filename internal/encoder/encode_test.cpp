// End-to-end encodes of real masters through the real FFmpeg libraries, checked
// with ffprobe and through the filter graph itself.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "internal/encoder/encoder.h"
#include "internal/encoder/testing/media.h"
#include "internal/encoder/testing/peer.h"
#include "platform/testing/temp_dir.h"

extern "C" {
#include <libavfilter/buffersink.h>
}

namespace encoder {
namespace {

using nlohmann::json;
using testing::FileExists;
using testsupport::TempDir;

constexpr int kCoverSize = 300;

// Masters shared by every test of the suite, made once.
struct Masters {
  TempDir dir{"encode-test-masters"};
  std::string wavMono;      // 44.1 kHz mono 16-bit WAV, 3 s
  std::string flacStereo;   // 48 kHz stereo 24-bit FLAC, 3 s
  std::string flacPicture;  // the FLAC with an attached picture
  std::string noDuration;   // FLAC in Matroska: the stream gives no duration
  std::string wavTen;       // 44.1 kHz mono WAV, 10 s
  std::string wavLong;      // 44.1 kHz mono WAV, 20 s
  std::string videoOnly;
  std::string channels18;  // 18 channels, whose layout the filter source cannot be told
  std::string coverPath;
  std::vector<std::uint8_t> cover;
  std::vector<std::uint8_t> earlier;  // an earlier episode, made with the ffmpeg command
};

Masters* masters = nullptr;

class EncodeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (masters) return;
    auto m = std::make_unique<Masters>();
    m->wavMono = m->dir.File("mono.wav");
    m->flacStereo = m->dir.File("stereo.flac");
    m->flacPicture = m->dir.File("picture.flac");
    m->noDuration = m->dir.File("noduration.mka");
    m->wavTen = m->dir.File("ten.wav");
    m->wavLong = m->dir.File("long.wav");
    m->videoOnly = m->dir.File("video.mp4");
    m->channels18 = m->dir.File("channels18.wav");
    m->coverPath = m->dir.File("cover.png");
    std::string earlier = m->dir.File("earlier.mp3");
    auto check = [](errors::Error err) { ASSERT_FALSE(err) << err.Message(); };
    check(testing::MakeTone(m->wavMono, 44100, 1, 3, {"-c:a", "pcm_s16le"}));
    check(testing::MakeTone(m->flacStereo, 48000, 2, 3, {"-c:a", "flac", "-sample_fmt", "s32"}));
    check(testing::MakeTone(m->noDuration, 48000, 2, 3, {"-c:a", "flac"}));
    check(testing::MakeTone(m->wavTen, 44100, 1, 10, {"-c:a", "pcm_s16le"}));
    check(testing::MakeTone(m->wavLong, 44100, 1, 20, {"-c:a", "pcm_s16le"}));
    check(testing::MakeCoverPNG(m->coverPath, kCoverSize, kCoverSize));
    check(testing::AddPicture(m->flacStereo, m->coverPath, m->flacPicture));
    check(testing::MakeVideoOnly(m->videoOnly));
    check(testing::MakeChannels(m->channels18, 18, 1));
    check(testing::MakeTone(earlier, 44100, 1, 1, {"-c:a", "libmp3lame", "-b:a", "96k"}));
    m->cover = testing::ReadFile(m->coverPath);
    m->earlier = testing::ReadFile(earlier);
    masters = m.release();
  }
  static void TearDownTestSuite() {
    delete masters;
    masters = nullptr;
  }

  static Metadata episode() {
    return {"42", "Pilot", "Brenlow", "Brenlow Podcast", "2024-05", "https://example.org/show"};
  }

  static std::unique_ptr<Encoder> make(const std::string& in, const std::string& out,
                                       const std::string& format, bool stereo,
                                       std::vector<std::uint8_t> cover = {}) {
    EncoderConfig c;
    c.InputPath = in;
    c.OutputPath = out;
    c.Format = format;
    c.Stereo = stereo;
    c.Metadata = episode();
    c.CoverArt = std::move(cover);
    auto enc = Encoder::New(std::move(c));
    EXPECT_TRUE(enc) << enc.error().Message();
    return enc ? std::move(*enc) : nullptr;
  }

  TempDir out{"encode-test"};
};

// Format, tags as read back, and the stream layout of every preset.
struct FormatCase {
  std::string format;
  bool stereo;
  std::string codecName;
  int sampleRate;
  std::int64_t bitRate;
  bool hasCover;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.format << (c.stereo ? " stereo" : " mono"); }

class FormatTest : public EncodeTest, public ::testing::WithParamInterface<FormatCase> {};

json mergedTags(const json& probe) {
  json tags = json::object();
  if (probe["format"].contains("tags")) tags.update(probe["format"]["tags"]);
  // Ogg keeps the comments on the audio stream.
  if (probe["streams"][0].contains("tags")) tags.update(probe["streams"][0]["tags"]);
  return tags;
}

// The picture type of the first APIC frame in the ID3v2.4 tag that opens an
// MP3 file (3 is the front cover), or -1 when there is no such frame.
int apicPictureType(const std::vector<std::uint8_t>& b) {
  auto syncsafe = [&b](std::size_t at) {
    return std::size_t{b[at]} << 21 | std::size_t{b[at + 1]} << 14 | std::size_t{b[at + 2]} << 7 |
           std::size_t{b[at + 3]};
  };
  // "ID3", version 4, no flags (no extended header, no unsynchronisation).
  if (b.size() < 10 || std::string(b.begin(), b.begin() + 3) != "ID3" || b[3] != 4 || b[5] != 0) return -1;
  const std::size_t end = 10 + syncsafe(6);
  if (end > b.size()) return -1;
  for (std::size_t at = 10; at + 10 <= end && b[at] != 0;) {
    const std::size_t body = at + 10, size = syncsafe(at + 4);
    if (body + size > end) return -1;
    if (std::string(b.begin() + at, b.begin() + at + 4) == "APIC") {
      // Text encoding byte, the MIME type up to its NUL, then the picture type.
      std::size_t mimeEnd = body + 1;
      while (mimeEnd < body + size && b[mimeEnd] != 0) ++mimeEnd;
      return mimeEnd + 1 < body + size ? b[mimeEnd + 1] : -1;
    }
    at = body + size;
  }
  return -1;
}

TEST_P(FormatTest, EncodesWithTagsAndCover) {
  const FormatCase& c = GetParam();
  std::string path = out.File("episode" + ExtensionFor(c.format));
  auto enc = make(masters->flacStereo, path, c.format, c.stereo, masters->cover);
  ASSERT_TRUE(enc);
  ASSERT_FALSE(enc->Initialize());
  ASSERT_FALSE(enc->Encode(nullptr));
  ASSERT_FALSE(enc->Commit());
  EXPECT_EQ(enc->GetDurationSecs(), 3);
  enc->Close();

  auto probe = testing::Probe(path);
  ASSERT_TRUE(probe) << probe.error().Message();
  const json& streams = (*probe)["streams"];
  ASSERT_EQ(streams.size(), c.hasCover ? 2u : 1u);

  const json& audio = streams[0];
  EXPECT_EQ(audio["codec_type"], "audio");
  EXPECT_EQ(audio["codec_name"], c.codecName);
  EXPECT_EQ(audio["sample_rate"], std::to_string(c.sampleRate));
  EXPECT_EQ(audio["channels"], c.stereo ? 2 : 1);

  // Bit rate: the stream's own figure where the container gives one, else the
  // file's average (Ogg); within 15% of the preset's, 40% for Opus, whose
  // variable rate runs well above target on a pure tone (as with the ffmpeg
  // command's encode of the same master).
  std::string rateText = audio.contains("bit_rate") ? audio["bit_rate"].get<std::string>()
                                                    : (*probe)["format"]["bit_rate"].get<std::string>();
  double rate = std::stod(rateText);
  double tolerance = c.format == "opus" ? 0.40 : 0.15;
  EXPECT_NEAR(rate, static_cast<double>(c.bitRate), tolerance * static_cast<double>(c.bitRate));

  if (c.hasCover) {
    const json& pic = streams[1];
    EXPECT_EQ(pic["codec_name"], "png");
    EXPECT_EQ(pic["width"], kCoverSize);
    EXPECT_EQ(pic["height"], kCoverSize);
    EXPECT_EQ(pic["disposition"]["attached_pic"], 1);
    // The ID3 picture's type as ffprobe names it; an MP4 cover has no type.
    if (c.format == "mp3") {
      EXPECT_EQ(pic["tags"].value("comment", ""), "Cover (front)");
    }
  }

  json tags = mergedTags(*probe);
  const Metadata m = episode();
  EXPECT_EQ(tags.value("title", ""), "42: Pilot");
  EXPECT_EQ(tags.value("track", ""), "42");
  EXPECT_EQ(tags.value("artist", ""), m.Artist);
  EXPECT_EQ(tags.value("album", ""), m.Album);
  EXPECT_EQ(tags.value("date", ""), m.Date);
  EXPECT_EQ(tags.value("comment", ""), m.Comment);

  if (c.format == "mp3") {
    auto bytes = testing::ReadFile(path);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "ID3");
    EXPECT_EQ(bytes[3], 4) << "ID3v2 major version";
    EXPECT_EQ(apicPictureType(bytes), 3) << "the picture is the front cover";
  }
}

INSTANTIATE_TEST_SUITE_P(Presets, FormatTest,
                         ::testing::Values(FormatCase{"mp3", false, "mp3", 44100, 112000, true},
                                           FormatCase{"mp3", true, "mp3", 44100, 192000, true},
                                           FormatCase{"aac", false, "aac", 44100, 64000, true},
                                           FormatCase{"aac", true, "aac", 44100, 128000, true},
                                           FormatCase{"opus", false, "opus", 48000, 32000, false},
                                           FormatCase{"opus", true, "opus", 48000, 48000, false}),
                         [](const auto& info) {
                           return info.param.format + (info.param.stereo ? "_stereo" : "_mono");
                         });

// What the filter graph delivers, and what the Encoder reports of its input.
TEST_F(EncodeTest, SinkMatchesTheEncoder) {
  struct Case {
    std::string master, format;
    bool stereo;
    int rate;
    ::AVSampleFormat fmt;
    int channels;
    int frameSize;
    InputInfo input;
    std::int64_t totalSamples;
  };
  const Case cases[] = {
      {masters->flacStereo, "mp3", false, 44100, AV_SAMPLE_FMT_S16P, 1, 1152, {48000, 2, "flac"}, 144000},
      {masters->wavMono, "opus", true, 48000, AV_SAMPLE_FMT_FLT, 2, 960, {44100, 1, "pcm_s16le"}, 132300},
      {masters->flacStereo, "aac", true, 44100, AV_SAMPLE_FMT_FLTP, 2, 1024, {48000, 2, "flac"}, 144000},
      {masters->noDuration, "mp3", true, 44100, AV_SAMPLE_FMT_S16P, 2, 1152, {48000, 2, "flac"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.master + " -> " + c.format);
    auto enc = make(c.master, out.File("sink" + ExtensionFor(c.format)), c.format, c.stereo);
    ASSERT_TRUE(enc);
    ASSERT_FALSE(enc->Initialize());
    EncoderTestPeer peer(*enc);
    ::AVFilterContext* sink = peer.Sink();
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(av_buffersink_get_sample_rate(sink), c.rate);
    EXPECT_EQ(av_buffersink_get_format(sink), c.fmt);
    ::AVChannelLayout layout{};
    ASSERT_EQ(av_buffersink_get_ch_layout(sink, &layout), 0);
    EXPECT_EQ(layout.nb_channels, c.channels);
    av_channel_layout_uninit(&layout);

    auto info = enc->GetInputInfo();
    EXPECT_EQ(info.SampleRate, c.input.SampleRate);
    EXPECT_EQ(info.Channels, c.input.Channels);
    EXPECT_EQ(info.DecoderName, c.input.DecoderName);
    EXPECT_EQ(peer.TotalSamples(), c.totalSamples);

    // Every frame that reaches the encoder has its fixed size, the last one
    // at most that; together they are what the sink delivered.
    EXPECT_EQ(peer.EncoderFrameSize(), c.frameSize);
    std::vector<std::int64_t> sizes;
    peer.OnFrameToEncoder([&](std::int64_t n) { sizes.push_back(n); });
    ASSERT_FALSE(enc->Encode(nullptr));
    ASSERT_FALSE(enc->Commit());
    ASSERT_GT(sizes.size(), 1u);
    EXPECT_EQ(std::count(sizes.begin(), sizes.end() - 1, c.frameSize),
              static_cast<std::ptrdiff_t>(sizes.size() - 1));
    EXPECT_GT(sizes.back(), 0);
    EXPECT_LE(sizes.back(), c.frameSize);
    std::int64_t sum = 0;
    for (auto n : sizes) sum += n;
    EXPECT_EQ(sum, peer.NextPts());
    enc->Close();
    EXPECT_EQ(enc->GetInputInfo().DecoderName, "unknown");
  }
}

// ffprobe's duration less the start time (MP3 starts after the encoder's delay,
// which FFmpeg counts in its duration) agrees with the master within one frame.
double playedSecs(const json& probe) {
  const json& f = probe["format"];
  return std::stod(f["duration"].get<std::string>()) - std::stod(f.value("start_time", std::string("0")));
}

TEST_F(EncodeTest, TenSecondMasterLastsTenSeconds) {
  const std::pair<std::string, int> cases[] = {{"mp3", 1152}, {"aac", 1024}, {"opus", 960}};
  for (const auto& [format, frameSize] : cases) {
    SCOPED_TRACE(format);
    std::string path = out.File("ten" + ExtensionFor(format));
    auto enc = make(masters->wavTen, path, format, false);
    ASSERT_TRUE(enc);
    ASSERT_FALSE(enc->Initialize());
    ASSERT_FALSE(enc->Encode(nullptr));
    ASSERT_FALSE(enc->Commit());
    EXPECT_EQ(enc->GetDurationSecs(), 10);
    // A gapless count of what the sink delivered, at the output rate.
    EncoderTestPeer peer(*enc);
    EXPECT_EQ(peer.NextPts(), 10 * enc->OutputSampleRate());
    double rate = static_cast<double>(enc->OutputSampleRate());
    enc->Close();

    auto probe = testing::Probe(path);
    ASSERT_TRUE(probe) << probe.error().Message();
    EXPECT_NEAR(playedSecs(*probe), 10.0, frameSize / rate);
  }
}

TEST_F(EncodeTest, ProgressOnlyWithAKnownTotal) {
  struct Case {
    std::string master;
    bool wantCalls;
  };
  const Case cases[] = {{masters->wavMono, true}, {masters->noDuration, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.master);
    std::string path = out.File("progress.opus");
    auto enc = make(c.master, path, "opus", false);
    ASSERT_TRUE(enc);
    ASSERT_FALSE(enc->Initialize());
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    ASSERT_FALSE(
        enc->Encode([&](std::int64_t done, std::int64_t total) { calls.emplace_back(done, total); }));
    ASSERT_FALSE(enc->Commit());
    EncoderTestPeer peer(*enc);
    EXPECT_EQ(enc->GetDurationSecs(), 3);
    if (c.wantCalls) {
      ASSERT_FALSE(calls.empty());
      for (std::size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i].first, calls[i - 1].first);
      for (const auto& call : calls) EXPECT_EQ(call.second, peer.TotalSamples());
      // The last call comes from the last frame decoded before the flush.
      EXPECT_EQ(calls.back().first, peer.SamplesRead());
      EXPECT_EQ(calls.back().first, 132300);
    } else {
      EXPECT_TRUE(calls.empty());
    }
    enc->Close();
    EXPECT_TRUE(testing::Probe(path));
  }
}

TEST_F(EncodeTest, OnlyOurCoverAndOnlyWhenGiven) {
  struct Case {
    std::string master, format;
    bool giveCover;
    std::size_t streams;
  };
  const Case cases[] = {
      {masters->flacPicture, "mp3", false, 1},  // the master's picture is never carried over
      {masters->flacPicture, "aac", true, 2},
      {masters->wavMono, "aac", false, 1},
      {masters->wavMono, "opus", true, 1},  // Opus embeds none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.master + " -> " + c.format);
    std::string path = out.File("cover" + ExtensionFor(c.format));
    auto enc =
        make(c.master, path, c.format, false, c.giveCover ? masters->cover : std::vector<std::uint8_t>{});
    ASSERT_TRUE(enc);
    ASSERT_FALSE(enc->Initialize());
    EncoderTestPeer peer(*enc);
    EXPECT_EQ(peer.CoverStreamIndex(), c.streams == 2 ? 1 : -1);
    ASSERT_FALSE(enc->Encode(nullptr));
    ASSERT_FALSE(enc->Commit());
    enc->Close();
    auto probe = testing::Probe(path);
    ASSERT_TRUE(probe);
    EXPECT_EQ((*probe)["streams"].size(), c.streams);
  }
}

// Initialize and Encode run once: a second Encode would find the decoder
// flushed and fail.
TEST_F(EncodeTest, RunsOnce) {
  std::string path = out.File("once.mp3");
  auto enc = make(masters->wavMono, path, "mp3", false, masters->cover);
  ASSERT_TRUE(enc);
  ASSERT_FALSE(enc->Initialize());
  EXPECT_EQ(enc->Initialize().Message(), "encoder is already initialized");
  EXPECT_EQ(enc->Commit().Message(), "encode has not completed");
  ASSERT_FALSE(enc->Encode(nullptr));
  ASSERT_FALSE(enc->Commit());
  EXPECT_EQ(enc->Commit().Message(), "episode is already in place");
  auto bytes = testing::ReadFile(path);
  EXPECT_EQ(enc->Encode(nullptr).Message(), "encode has already run");
  EXPECT_EQ(testing::ReadFile(path), bytes);
  enc->Close();
}

// Every name under dir, walked without following links, sorted.
std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    names.push_back(it->path().lexically_relative(dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& n : names) text += (text.empty() ? "" : " ") + n;
  return "[" + text + "]";
}

// A finished encode that is closed without Commit (the run was cancelled after
// the encode itself ended) leaves the earlier episode and no temporary file.
TEST_F(EncodeTest, CloseWithoutCommitKeepsTheEarlierEpisode) {
  std::string dir = out.File("uncommitted");
  std::filesystem::create_directory(dir);
  std::string path = dir + "/ep41.mp3";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(masters->earlier.data()),
             static_cast<std::streamsize>(masters->earlier.size()));
  auto enc = make(masters->wavMono, path, "mp3", false, masters->cover);
  ASSERT_TRUE(enc);
  ASSERT_FALSE(enc->Initialize());
  ASSERT_FALSE(enc->Encode(nullptr));
  EXPECT_EQ(testing::ReadFile(path), masters->earlier);
  enc->Close();
  EXPECT_EQ(testing::ReadFile(path), masters->earlier);
  EXPECT_EQ(listing(dir), std::vector<std::string>{"ep41.mp3"});
  EXPECT_EQ(enc->Commit().Message(), "encoder is closed");
}

// Runs fn in a child process and gives back the text it returns; nothing the
// child changes (limits, mounts) reaches the test runner.
std::string inChild(const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string text = fn();
    ssize_t written = ::write(fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed: " + text;
  return text;
}

// A tmpfs of the given size mounted at dir in a mount namespace of this
// process's own. Gives "" when mounted, else why not (the system allows no
// namespace or no mount here: no privilege).
std::string mountSmallFileSystem(const std::string& dir, const char* size) {
  auto failed = [](const char* what) { return std::string(what) + ": " + std::strerror(errno); };
  if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return failed("no mount namespace");
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return failed("mounts not private");
  std::filesystem::create_directory(dir);
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, size) != 0) return failed("cannot mount a tmpfs");
  return "";
}

// A failed or cancelled encode over an earlier episode: the earlier episode
// stays as it was, byte for byte (through a link, link and target alike), and
// no temporary file is left.
TEST_F(EncodeTest, FailureKeepsTheEarlierEpisode) {
  enum class Cancel { Never, BeforeEncode, AtFirstCall, AtLastCall };
  enum class Confine { None, FileSizeLimit, SmallFileSystem };
  struct Case {
    std::string name;
    std::string master;
    std::vector<std::uint8_t> cover;
    Cancel cancel;
    Confine confine;
    bool throughLink;
    std::string wantPrefix;  // empty: ErrCancelled itself
  };
  const std::vector<std::uint8_t> notPNG = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0};
  const Case cases[] = {
      {"cover not PNG", masters->wavMono, notPNG, Cancel::Never, Confine::None, false,
       "failed to open output: failed to read cover dimensions: "},
      {"filter refuses 18 channels", masters->channels18, masters->cover, Cancel::Never, Confine::None, false,
       "failed to initialize filter: failed to create buffer source: averror -22: "},
      // The muxers hold the first seconds in memory (to interleave them with
      // the cover, to seek back to the MP3 header): a short master fails only
      // when the trailer flushes them, a longer one while the loop writes.
      {"file-size limit, 20 s",
       masters->wavLong,
       {},
       Cancel::Never,
       Confine::FileSizeLimit,
       false,
       "write frame failed: averror -27: File too large"},
      {"file-size limit, 3 s with cover", masters->flacStereo, masters->cover, Cancel::Never,
       Confine::FileSizeLimit, false, "write trailer failed: averror -27: File too large"},
      {"full file system",
       masters->wavLong,
       {},
       Cancel::Never,
       Confine::SmallFileSystem,
       false,
       "write frame failed: averror -28: No space left on device"},
      {"cancel before Encode", masters->wavMono, masters->cover, Cancel::BeforeEncode, Confine::None, false,
       ""},
      {"cancel at the first progress call", masters->wavMono, masters->cover, Cancel::AtFirstCall,
       Confine::None, false, ""},
      {"cancel at the last progress call", masters->wavMono, masters->cover, Cancel::AtLastCall,
       Confine::None, false, ""},
      {"cancel through a link", masters->wavTen, masters->cover, Cancel::AtLastCall, Confine::None, true, ""},
  };

  // Sets up the earlier episode under root, runs the encode and gives back what
  // went wrong ("" for nothing); runs in a child where the case needs one.
  auto run = [&](const Case& c, const std::string& root, const std::function<void()>& confine) {
    std::string problems;
    auto problem = [&](const std::string& p) { problems += p + "\n"; };
    std::string output = root + "/ep41.mp3";
    std::string target = output;
    if (c.throughLink) {
      std::filesystem::create_directory(root + "/store");
      target = root + "/store/ep41.mp3";
      std::filesystem::create_symlink("store/ep41.mp3", output);
    }
    std::ofstream(target, std::ios::binary)
        .write(reinterpret_cast<const char*>(masters->earlier.data()),
               static_cast<std::streamsize>(masters->earlier.size()));
    const auto before = listing(root);
    confine();

    EncoderConfig config;
    config.InputPath = c.master;
    config.OutputPath = output;
    config.Stereo = true;
    config.Metadata = episode();
    config.CoverArt = c.cover;
    auto made = Encoder::New(std::move(config));
    if (!made) return "New: " + made.error().Message();
    Encoder& enc = **made;

    int calls = 0, callsAfterCancel = 0;
    bool requested = false;
    auto progress = [&](std::int64_t done, std::int64_t total) {
      if (requested) ++callsAfterCancel;
      ++calls;
      if ((c.cancel == Cancel::AtFirstCall && calls == 1) ||
          (c.cancel == Cancel::AtLastCall && done >= total)) {
        enc.Cancel();
        requested = true;
      }
    };
    errors::Error err = enc.Initialize();
    if (!err) {
      if (c.cancel == Cancel::BeforeEncode) enc.Cancel();
      err = enc.Encode(progress);
    }
    // Encode itself removes its temporary file, before Close.
    const auto afterRun = listing(root);
    enc.Close();

    if (c.wantPrefix.empty()) {
      if (!SameIdentity(err, ErrCancelled())) {
        problem("want the cancellation, got " + errors::Quote(err.Message()));
      }
      if (callsAfterCancel != 0) {
        problem(std::to_string(callsAfterCancel) + " progress calls after the cancel");
      }
      if (c.cancel == Cancel::BeforeEncode && calls != 0) problem(std::to_string(calls) + " progress calls");
    } else if (err.Message().rfind(c.wantPrefix, 0) != 0) {
      problem("error " + errors::Quote(err.Message()));
    }
    if (testing::ReadFile(target) != masters->earlier) problem("the earlier episode changed");
    if (c.throughLink) {
      std::error_code ec;
      if (!std::filesystem::is_symlink(output, ec) ||
          std::filesystem::read_symlink(output, ec) != "store/ep41.mp3") {
        problem("the link changed");
      }
    }
    if (afterRun != before) problem("files " + joined(before) + " became " + joined(afterRun));
    return problems;
  };

  int n = 0;
  std::string notRun;  // the cases this system cannot set up, and why
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string root = out.File("case" + std::to_string(++n));
    std::string problems;
    switch (c.confine) {
      case Confine::None:
        std::filesystem::create_directory(root);
        problems = run(c, root, [] {});
        break;
      case Confine::FileSizeLimit:
        // SIGXFSZ ignored: a write past the limit fails with EFBIG, as on a
        // full disk. 20000 bytes: the earlier episode fits, the new one not.
        std::filesystem::create_directory(root);
        problems = inChild([&] {
          return run(c, root, [] {
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{20000, 20000};
            ::setrlimit(RLIMIT_FSIZE, &limit);
          });
        });
        break;
      case Confine::SmallFileSystem:
        // The child reports a mount it cannot make as "skip: why".
        problems = inChild([&] {
          std::string unmounted = mountSmallFileSystem(root, "size=64k");
          if (!unmounted.empty()) return "skip: " + unmounted;
          return run(c, root, [] {});
        });
        if (problems.starts_with("skip: ")) {
          if (!notRun.empty()) notRun += "; ";
          notRun += c.name + " (" + problems.substr(6) + ")";
          continue;
        }
        break;
    }
    EXPECT_EQ(problems, "");
  }
  // The other cases have run (a failure among them still fails the test); the
  // test shows as skipped, not passed, when one could not.
  if (!notRun.empty()) GTEST_SKIP() << "not run here: " << notRun;
}

// The current directory for one scope: relative output names are the
// program's normal case ("BWP42.mp3").
class WorkingDir {
 public:
  explicit WorkingDir(const std::string& dir) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDir() { std::filesystem::current_path(old_); }
  WorkingDir(const WorkingDir&) = delete;
  WorkingDir& operator=(const WorkingDir&) = delete;

 private:
  std::filesystem::path old_;
};

// A finished encode is renamed onto the output path: a new file gets 0666 less
// the umask (never the temporary file's 0600), a replaced one keeps its mode,
// a link stays a link with the new episode in its target.
TEST_F(EncodeTest, SuccessPutsTheEpisodeInPlace) {
  enum class Earlier { None, File, Link };
  struct Case {
    std::string name, output;
    Earlier earlier;
    mode_t earlierMode;
    bool cancelBeforeFlush;
    mode_t wantMode;
  };
  const Case cases[] = {
      {"new file", "ep42.mp3", Earlier::None, 0, false, 0640},
      {"replaces the earlier episode", "ep42.mp3", Earlier::File, 0604, false, 0604},
      {"through a link", "ep42.mp3", Earlier::Link, 0644, false, 0644},
      {"a cancel during the flush is ignored", "ep42.mp3", Earlier::File, 0644, true, 0644},
      {"a colon in the name is no protocol", "ep:1.mp3", Earlier::None, 0, false, 0640},
  };
  const mode_t oldMask = ::umask(027);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = out.File("ok" + std::to_string(++n));
    std::filesystem::create_directory(dir);
    WorkingDir cwd(dir);
    std::string target = c.output;
    if (c.earlier == Earlier::Link) {
      std::filesystem::create_directory("store");
      target = "store/" + c.output;
      std::filesystem::create_symlink(target, c.output);
    }
    if (c.earlier != Earlier::None) {
      std::ofstream(target, std::ios::binary)
          .write(reinterpret_cast<const char*>(masters->earlier.data()),
                 static_cast<std::streamsize>(masters->earlier.size()));
      ASSERT_EQ(::chmod(target.c_str(), c.earlierMode), 0);
    }
    auto want = listing(".");
    if (c.earlier == Earlier::None) {
      want.push_back(c.output);
      std::sort(want.begin(), want.end());
    }

    auto enc = make(masters->wavMono, c.output, "mp3", false, masters->cover);
    ASSERT_TRUE(enc);
    ASSERT_FALSE(enc->Initialize());
    EncoderTestPeer peer(*enc);
    if (c.cancelBeforeFlush) peer.BeforeFlush([&] { enc->Cancel(); });
    errors::Error err = enc->Encode(nullptr);
    EXPECT_FALSE(err) << err.Message();
    EXPECT_FALSE(enc->Commit());
    EXPECT_EQ(enc->GetDurationSecs(), 3);
    enc->Close();

    EXPECT_EQ(listing("."), want);
    if (c.earlier == Earlier::Link) {
      EXPECT_TRUE(std::filesystem::is_symlink(c.output));
      EXPECT_EQ(std::filesystem::read_symlink(c.output), target);
    }
    struct stat st {};
    ASSERT_EQ(::lstat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.wantMode) << std::oct << (st.st_mode & 07777);
    EXPECT_NE(testing::ReadFile(target), masters->earlier);
    auto probe = testing::Probe(target);
    ASSERT_TRUE(probe) << probe.error().Message();
    EXPECT_EQ((*probe)["streams"].size(), 2u);
    EXPECT_NEAR(playedSecs(*probe), 3.0, 1152.0 / 44100.0);
  }
  ::umask(oldMask);
}

// Failures of Initialize: the message chain, and no file made.
TEST_F(EncodeTest, InitializeFailures) {
  struct Case {
    std::string name, master, output;
    std::string wantPrefix;
    std::int64_t wantCode;  // the AVError at the end of the chain; 0: none
  };
  const Case cases[] = {
      {"missing input", out.File("missing.wav"), out.File("a.mp3"),
       "failed to open input: cannot open input file: averror -2: ", -2},
      {"no audio stream", masters->videoOnly, out.File("b.mp3"),
       "failed to open input: cannot find audio stream: averror ", AVERROR_STREAM_NOT_FOUND},
      {"no output directory", masters->wavMono, out.File("nowhere/d.mp3"),
       "failed to open output: failed to open output file: open " + out.File("nowhere/d.mp3") +
           ": no such file or directory",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = listing(out.Path());
    auto enc = make(c.master, c.output, "mp3", false, masters->cover);
    ASSERT_TRUE(enc);
    errors::Error err = enc->Initialize();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message().rfind(c.wantPrefix, 0), 0u) << err.Message();
    if (c.wantCode != 0) {
      auto* av = errors::As<morvik::AVError>(err);
      ASSERT_NE(av, nullptr) << err.Message();
      EXPECT_EQ(av->Code, c.wantCode);
    } else {
      EXPECT_EQ(errors::As<morvik::AVError>(err), nullptr) << err.Message();
    }
    // Initialize closed the Encoder itself.
    EncoderTestPeer peer(*enc);
    EXPECT_FALSE(peer.HasInputContext());
    EXPECT_FALSE(peer.HasOutputContext());
    enc->Close();
    EXPECT_EQ(listing(out.Path()), before);
  }
}

// Paths are file names, never URLs, and the output may not be the master
// itself, however the path names it. The master stays intact either way.
TEST_F(EncodeTest, PathsAreFilesAndNeverTheMaster) {
  TempDir dir("encode-test");
  WorkingDir cwd(dir.Path());
  std::filesystem::copy_file(masters->wavMono, "master.wav");
  ASSERT_FALSE(testing::MakeTone("master.mp3", 44100, 1, 1, {"-c:a", "libmp3lame"}));
  std::filesystem::create_directory("sub");
  std::filesystem::create_symlink("master.wav", "link.mp3");
  std::filesystem::create_hard_link("master.wav", "hard.mp3");
  std::filesystem::create_directory("file:");
  std::filesystem::create_symlink("../master.mp3", "file:/alias.mp3");
  std::filesystem::copy_file("master.mp3", "x");

  const std::string sameFile = "failed to open output: output file %s is the input file";
  const std::string noSuchFile = "failed to open input: cannot open input file: averror -2: ";
  struct Case {
    std::string input, output, master;
    std::string wantPrefix;  // %s: the output quoted
  };
  const Case cases[] = {
      {"master.mp3", "master.mp3", "master.mp3", sameFile},
      {"master.mp3", "sub/../master.mp3", "master.mp3", sameFile},
      {"master.wav", "link.mp3", "master.wav", sameFile},
      {"master.wav", "hard.mp3", "master.wav", sameFile},
      // "file:master.mp3" names no file here (before, FFmpeg read it as the
      // protocol prefix and the encode overwrote master.mp3).
      {"file:master.mp3", "master.mp3", "master.mp3", noSuchFile},
      {"file:x", "new.mp3", "x", noSuchFile},
      // A directory named "file:" holds a link to the master: the guard sees
      // the file that is really opened.
      {"file:/alias.mp3", "master.mp3", "master.mp3", sameFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " -> " + c.output);
    auto before = testing::ReadFile(c.master);
    auto files = listing(".");
    auto enc = make(c.input, c.output, "mp3", false, masters->cover);
    ASSERT_TRUE(enc);
    errors::Error err = enc->Initialize();
    ASSERT_TRUE(err);
    std::string want = c.wantPrefix;
    if (auto at = want.find("%s"); at != std::string::npos) want.replace(at, 2, errors::Quote(c.output));
    EXPECT_EQ(err.Message().rfind(want, 0), 0u) << err.Message();
    enc->Close();
    EXPECT_EQ(testing::ReadFile(c.master), before);
    EXPECT_EQ(listing("."), files);
  }
}

// A master that gives no audio is a failed encode: nothing is put in place,
// the earlier episode at the output path keeps its bytes and no temporary file
// is left. A short master that does give samples still makes an episode that
// ffprobe opens, with a duration.
TEST_F(EncodeTest, NoAudioIsAFailedEncode) {
  struct Case {
    std::string name;
    std::uint32_t rate, samples;
    std::string format;
    std::string error;  // "%s" is the master's path in quotes; "" when the encode succeeds
  };
  const Case cases[] = {
      {"empty data chunk", 44100, 0, "mp3", "no audio decoded from %s"},
      {"empty data chunk to AAC", 44100, 0, "aac", "no audio decoded from %s"},
      {"one sample to Opus", 44100, 1, "opus", "no audio encoded from %s"},
      {"1 Hz", 1, 3, "mp3", "no audio encoded from %s"},
      {"1 Hz to Opus", 1, 3, "opus", "no audio encoded from %s"},
      {"one sample to MP3", 44100, 1, "mp3", ""},
      {"one MP3 frame", 44100, 1152, "mp3", ""},
      {"one AAC frame", 44100, 1024, "aac", ""},
      {"one second to Opus", 44100, 44100, "opus", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = out.File("short" + std::to_string(++n));
    std::filesystem::create_directory(dir);
    std::string master = out.File("short" + std::to_string(n) + ".wav");
    ASSERT_FALSE(testing::WritePCMWav(master, c.rate, c.samples));
    std::string path = dir + "/ep" + ExtensionFor(c.format);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(masters->earlier.data()),
               static_cast<std::streamsize>(masters->earlier.size()));

    auto enc = make(master, path, c.format, false, masters->cover);
    ASSERT_TRUE(enc);
    ASSERT_FALSE(enc->Initialize());
    errors::Error err = enc->Encode(nullptr);
    if (!c.error.empty()) {
      std::string want = c.error;
      want.replace(want.find("%s"), 2, errors::Quote(master));
      EXPECT_EQ(err.Message(), want);
      EXPECT_EQ(enc->Commit().Message(), "encode has not completed");
      enc->Close();
      EXPECT_EQ(testing::ReadFile(path), masters->earlier);
      EXPECT_EQ(listing(dir), std::vector<std::string>{"ep" + ExtensionFor(c.format)});
      continue;
    }
    ASSERT_FALSE(err) << err.Message();
    ASSERT_FALSE(enc->Commit());
    enc->Close();
    auto probe = testing::Probe(path);
    ASSERT_TRUE(probe) << probe.error().Message();
    EXPECT_EQ((*probe)["streams"][0]["codec_type"], "audio");
    EXPECT_GT(std::stod((*probe)["format"]["duration"].get<std::string>()), 0.0);
  }
}

}  // namespace
}  // namespace encoder
