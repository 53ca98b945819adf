// End-to-end encodes of real masters through the real FFmpeg libraries, checked
// with ffprobe and through the filter graph itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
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
  std::string coverPath;
  std::vector<std::uint8_t> cover;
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
    m->coverPath = m->dir.File("cover.png");
    auto check = [](errors::Error err) { ASSERT_FALSE(err) << err.Message(); };
    check(testing::MakeTone(m->wavMono, 44100, 1, 3, {"-c:a", "pcm_s16le"}));
    check(testing::MakeTone(m->flacStereo, 48000, 2, 3, {"-c:a", "flac", "-sample_fmt", "s32"}));
    check(testing::MakeTone(m->noDuration, 48000, 2, 3, {"-c:a", "flac"}));
    check(testing::MakeTone(m->wavTen, 44100, 1, 10, {"-c:a", "pcm_s16le"}));
    check(testing::MakeTone(m->wavLong, 44100, 1, 20, {"-c:a", "pcm_s16le"}));
    check(testing::MakeCoverPNG(m->coverPath, kCoverSize, kCoverSize));
    check(testing::AddPicture(m->flacStereo, m->coverPath, m->flacPicture));
    check(testing::MakeVideoOnly(m->videoOnly));
    m->cover = testing::ReadFile(m->coverPath);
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

TEST_P(FormatTest, EncodesWithTagsAndCover) {
  const FormatCase& c = GetParam();
  std::string path = out.File("episode" + ExtensionFor(c.format));
  auto enc = make(masters->flacStereo, path, c.format, c.stereo, masters->cover);
  ASSERT_TRUE(enc);
  ASSERT_FALSE(enc->Initialize());
  ASSERT_FALSE(enc->Encode(nullptr));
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
    EXPECT_EQ(static_cast<int>(sink->inputs[0]->min_samples), c.frameSize);
    EXPECT_EQ(static_cast<int>(sink->inputs[0]->max_samples), c.frameSize);

    auto info = enc->GetInputInfo();
    EXPECT_EQ(info.SampleRate, c.input.SampleRate);
    EXPECT_EQ(info.Channels, c.input.Channels);
    EXPECT_EQ(info.DecoderName, c.input.DecoderName);
    EXPECT_EQ(peer.TotalSamples(), c.totalSamples);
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
    enc->Close();
    auto probe = testing::Probe(path);
    ASSERT_TRUE(probe);
    EXPECT_EQ((*probe)["streams"].size(), c.streams);
  }
}

// Initialize and Encode run once: a second Encode would find the decoder
// flushed, fail, and delete the finished file.
TEST_F(EncodeTest, RunsOnce) {
  std::string path = out.File("once.mp3");
  auto enc = make(masters->wavMono, path, "mp3", false, masters->cover);
  ASSERT_TRUE(enc);
  ASSERT_FALSE(enc->Initialize());
  EXPECT_EQ(enc->Initialize().Message(), "encoder is already initialized");
  ASSERT_FALSE(enc->Encode(nullptr));
  auto bytes = testing::ReadFile(path);
  EXPECT_EQ(enc->Encode(nullptr).Message(), "encode has already run");
  EXPECT_EQ(testing::ReadFile(path), bytes);
  enc->Close();
}

// Failures of Initialize: the message chain and what is on disk afterwards.
TEST_F(EncodeTest, InitializeFailures) {
  enum class OnDisk { Absent, Empty };
  struct Case {
    std::string name, master, output;
    std::vector<std::uint8_t> cover;
    std::string wantPrefix;
    std::int64_t wantCode;  // the AVError at the end of the chain; 0: none
    OnDisk onDisk;
  };
  std::vector<std::uint8_t> notPNG = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0};
  const Case cases[] = {
      {"missing input",
       out.File("missing.wav"),
       out.File("a.mp3"),
       {},
       "failed to open input: cannot open input file: averror -2: ",
       -2,
       OnDisk::Absent},
      {"no audio stream",
       masters->videoOnly,
       out.File("b.mp3"),
       {},
       "failed to open input: cannot find audio stream: averror ",
       AVERROR_STREAM_NOT_FOUND,
       OnDisk::Absent},
      {"cover not PNG", masters->wavMono, out.File("c.mp3"), notPNG,
       "failed to open output: failed to read cover dimensions: ", 0, OnDisk::Empty},
      {"no output directory",
       masters->wavMono,
       out.File("nowhere/d.mp3"),
       {},
       "failed to open output: failed to open output file: averror -2: ",
       -2,
       OnDisk::Absent},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto enc = make(c.master, c.output, "mp3", false, c.cover);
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
    if (c.onDisk == OnDisk::Absent) {
      EXPECT_FALSE(FileExists(c.output));
    } else {
      ASSERT_TRUE(FileExists(c.output));
      EXPECT_EQ(std::filesystem::file_size(c.output), 0u);
    }
  }
}

// The output may not be the master itself, however the path names it.
TEST_F(EncodeTest, RefusesToOverwriteTheInput) {
  TempDir dir("encode-test");
  std::string wav = dir.File("master.wav");
  std::string mp3Master = dir.File("master.mp3");
  std::filesystem::copy_file(masters->wavMono, wav);
  ASSERT_FALSE(testing::MakeTone(mp3Master, 44100, 1, 1, {"-c:a", "libmp3lame"}));
  std::filesystem::create_directory(dir.File("sub"));
  std::filesystem::create_symlink(wav, dir.File("link.mp3"));
  std::filesystem::create_hard_link(wav, dir.File("hard.mp3"));

  struct Case {
    std::string input, output;
  };
  const Case cases[] = {
      {mp3Master, mp3Master},
      {mp3Master, dir.File("sub/../master.mp3")},
      {wav, dir.File("link.mp3")},
      {wav, dir.File("hard.mp3")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto before = testing::ReadFile(c.input);
    auto enc = make(c.input, c.output, "mp3", false, masters->cover);
    ASSERT_TRUE(enc);
    errors::Error err = enc->Initialize();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(),
              "failed to open output: output file " + errors::Quote(c.output) + " is the input file");
    enc->Close();
    EXPECT_EQ(testing::ReadFile(c.input), before);
  }
}

TEST_F(EncodeTest, CancelBeforeEncode) {
  std::string path = out.File("cancelled.m4a");
  auto enc = make(masters->flacStereo, path, "aac", true, masters->cover);
  ASSERT_TRUE(enc);
  ASSERT_FALSE(enc->Initialize());
  ASSERT_TRUE(FileExists(path));
  enc->Cancel();
  enc->Cancel();
  int calls = 0;
  errors::Error err = enc->Encode([&](std::int64_t, std::int64_t) { ++calls; });
  EXPECT_TRUE(SameIdentity(err, ErrCancelled)) << err.Message();
  EXPECT_EQ(calls, 0);
  EncoderTestPeer peer(*enc);
  EXPECT_EQ(peer.SamplesRead(), 0);
  EXPECT_FALSE(FileExists(path));
  enc->Close();
}

TEST_F(EncodeTest, CancelDuringProgressStopsAtTheNextCheckpoint) {
  std::string path = out.File("midway.mp3");
  auto enc = make(masters->wavTen, path, "mp3", false, masters->cover);
  ASSERT_TRUE(enc);
  ASSERT_FALSE(enc->Initialize());
  int calls = 0;
  errors::Error err = enc->Encode([&](std::int64_t, std::int64_t) {
    if (++calls == 3) enc->Cancel();
  });
  EXPECT_TRUE(SameIdentity(err, ErrCancelled)) << err.Message();
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(FileExists(path));
  enc->Close();
}

TEST_F(EncodeTest, CancelDuringFlushIsIgnored) {
  std::string path = out.File("flushed.mp3");
  auto enc = make(masters->wavMono, path, "mp3", false, masters->cover);
  ASSERT_TRUE(enc);
  ASSERT_FALSE(enc->Initialize());
  EncoderTestPeer peer(*enc);
  errors::Error err = peer.EncodeCancellingBeforeFlush();
  EXPECT_FALSE(err) << err.Message();
  EXPECT_EQ(enc->GetDurationSecs(), 3);
  enc->Close();
  auto probe = testing::Probe(path);
  ASSERT_TRUE(probe) << probe.error().Message();
  EXPECT_NEAR(playedSecs(*probe), 3.0, 1152.0 / 44100.0);
}

// Runs New, Initialize and Encode in a child process whose files may not grow
// past limitBytes (SIGXFSZ ignored, so a write past it fails with EFBIG, as on
// a full disk), and gives back the error text; the limit never reaches the
// test runner.
std::string encodeWithFileSizeLimit(EncoderConfig config, rlim_t limitBytes) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{limitBytes, limitBytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string text = "no error";
    auto enc = Encoder::New(std::move(config));
    if (!enc) {
      text = "new: " + enc.error().Message();
    } else if (auto err = (*enc)->Initialize()) {
      text = "initialize: " + err.Message();
    } else if (auto err = (*enc)->Encode(nullptr)) {
      text = err.Message();
    }
    if (enc) (*enc)->Close();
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

// A write failure (the disk full, here the file-size limit) fails the encode
// and leaves no file behind. FFmpeg's muxers hold the first seconds of output
// in memory (to interleave it with the cover stream, to seek back to the MP3
// header), so on a short master the failure shows only when the trailer
// flushes them; a longer one fails while the loop writes.
TEST_F(EncodeTest, WriteFailureLeavesNoFile) {
  struct Case {
    std::string name, master;
    bool cover;
    std::string wantPrefix;
  };
  const Case cases[] = {
      {"20 s", masters->wavLong, false, "write frame failed: averror -27: File too large"},
      {"3 s with cover", masters->flacStereo, true, "write trailer failed: averror -27: File too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = out.File("toolarge.mp3");
    EncoderConfig config;
    config.InputPath = c.master;  // 192 kbit/s: 72 kB for 3 s, well past the limit
    config.OutputPath = path;
    config.Stereo = true;
    config.Format = "mp3";
    config.Metadata = episode();
    if (c.cover) config.CoverArt = masters->cover;
    std::string text = encodeWithFileSizeLimit(std::move(config), 20000);
    EXPECT_EQ(text.rfind(c.wantPrefix, 0), 0u) << text;
    EXPECT_FALSE(FileExists(path));
  }
}

}  // namespace
}  // namespace encoder
