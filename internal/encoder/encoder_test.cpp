/*
 * Exercises the encoder without opening any media: the checks in New, the getters before
 * Initialize and after Close, the cancellation sentinel, and calls made in the wrong state. Rows
 * of cases drive the tests with many inputs, and a failure names its row through a trace or a
 * streamed value. The input files named here are never created, so a test that reached the disk
 * for one would fail differently from what it expects. Duration is the one getter that needs
 * planted state, which the test peer supplies.
 */
#include "internal/encoder/encoder.h"

#include <gtest/gtest.h>

#include <fstream>

#include "internal/encoder/testing/media.h"
#include "internal/encoder/testing/peer.h"
#include "platform/testing/temp_dir.h"

namespace encoder {
namespace {

using testing::FileExists;
using testsupport::TempDir;

EncoderConfig config(std::string in, std::string out, std::string format, bool stereo = false) {
  EncoderConfig c;
  c.InputPath = std::move(in);
  c.OutputPath = std::move(out);
  c.Format = std::move(format);
  c.Stereo = stereo;
  return c;
}

// New stops at its first failed check, in the order input path, output path, format, extension.
// The all-empty row breaks several rules and must report just the input path.
TEST(NewTest, ChecksInOrder) {
  struct Case {
    std::string in, out, format;
    std::string wantErr;  // empty: succeeds
  };
  // The format name must match exactly, so "MP3" fails, while the extension is compared with case
  // folded, so "Episode.MP3" passes. The extension starts at the last dot: "episode.mp3.m4a" gives
  // ".m4a", and "dir.d/episode" gives none because the scan stops at the slash.
  const Case cases[] = {
      {"", "", "", "input path is required"},
      {"in.wav", "", "", "output path is required"},
      {"in.wav", "episode.mp3", "wav", "unknown output format: \"wav\""},
      {"in.wav", "episode.mp3", "MP3", "unknown output format: \"MP3\""},
      {"in.wav", "episode.mp3", "", ""},
      {"in.wav", "Episode.MP3", "mp3", ""},
      {"in.wav", "episode.m4a", "mp3",
       "output path extension \".m4a\" does not match mp3 format extension \".mp3\""},
      {"in.wav", "episode", "mp3", "output path extension \"\" does not match mp3 format extension \".mp3\""},
      {"in.wav", "dir.d/episode", "mp3",
       "output path extension \"\" does not match mp3 format extension \".mp3\""},
      {"in.wav", "episode.aac", "aac",
       "output path extension \".aac\" does not match aac format extension \".m4a\""},
      {"in.wav", "episode.mp3.m4a", "aac", ""},
      {"in.wav", "out/EP.Opus", "opus", ""},
      // Simple case folding: LATIN SMALL LETTER LONG S folds onto "s".
      {"in.wav", "ep.opu\xC5\xBF", "opus", ""},
      {"in.wav", "ep.op\xC3\xBCs", "opus",
       "output path extension \".op\xC3\xBCs\" does not match opus format extension \".opus\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out + " / " + c.format);
    auto enc = Encoder::New(config(c.in, c.out, c.format));
    if (c.wantErr.empty()) {
      EXPECT_TRUE(enc) << enc.error().Message();
    } else {
      ASSERT_FALSE(enc);
      EXPECT_EQ(enc.error().Message(), c.wantErr);
      // A rejected configuration is an error of its own, with nothing wrapped inside it.
      EXPECT_EQ(enc.error().Cause(), nullptr);
    }
  }
}

// The input does not exist either, yet New succeeds: a missing file is left for Initialize to
// report.
TEST(NewTest, TouchesNoFile) {
  TempDir dir("encoder-test");
  auto enc = Encoder::New(config(dir.File("missing.wav"), dir.File("episode.mp3"), "mp3"));
  ASSERT_TRUE(enc);
  (*enc)->Close();
  EXPECT_FALSE(FileExists(dir.File("episode.mp3")));
}

TEST(GettersTest, FromThePresetBeforeInitialize) {
  struct Case {
    std::string format, out;
    bool stereo;
    std::int64_t kbps;
    std::string label;
    std::int64_t rate;
    bool vbr;
    std::string mode;
  };
  const Case cases[] = {
      {"mp3", "e.mp3", false, 112, "MP3", 44100, false, "mono"},
      {"mp3", "e.mp3", true, 192, "MP3", 44100, false, "stereo"},
      {"aac", "e.m4a", false, 64, "AAC", 44100, false, "mono"},
      {"aac", "e.m4a", true, 128, "AAC", 44100, false, "stereo"},
      {"opus", "e.opus", false, 32, "OPUS", 48000, true, "mono"},
      {"opus", "e.opus", true, 48, "OPUS", 48000, true, "stereo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + (c.stereo ? " stereo" : " mono"));
    auto enc = Encoder::New(config("in.wav", c.out, c.format, c.stereo));
    ASSERT_TRUE(enc);
    Encoder& e = **enc;
    EXPECT_EQ(e.Bitrate(), c.kbps);
    EXPECT_EQ(e.FormatLabel(), c.label);
    EXPECT_EQ(e.OutputSampleRate(), c.rate);
    EXPECT_EQ(e.VBR(), c.vbr);
    EXPECT_EQ(e.ChannelMode(), c.mode);
    // With no decoder context yet, the getter falls back to zeros and "unknown".
    auto info = e.GetInputInfo();
    EXPECT_EQ(info.SampleRate, 0);
    EXPECT_EQ(info.Channels, 0);
    EXPECT_EQ(info.DecoderName, "unknown");
    EXPECT_EQ(e.GetDurationSecs(), 0);
    // Close twice, without Initialize: no harm, and the preset getters still work.
    e.Close();
    e.Close();
    EXPECT_EQ(e.Bitrate(), c.kbps);
  }
}

// Half the rate is added before the integer division: 22049 + 22050 = 44099 gives 0 seconds, and
// 22050 + 22050 = 44100 gives 1.
TEST(GettersTest, DurationRoundsHalfUp) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {0, 0}, {22049, 0}, {22050, 1}, {44100, 1}, {66150, 2}, {441000, 10},
  };
  auto enc = Encoder::New(config("in.wav", "e.mp3", "mp3"));
  ASSERT_TRUE(enc);
  EncoderTestPeer peer(**enc);
  for (const auto& [samples, secs] : cases) {
    peer.SetOutputRateAndSamples(44100, samples);
    EXPECT_EQ((*enc)->GetDurationSecs(), secs) << samples;
  }
  // A zero rate must return before the division.
  peer.SetOutputRateAndSamples(0, 44100);
  EXPECT_EQ((*enc)->GetDurationSecs(), 0);
  (*enc)->Close();
  EXPECT_EQ((*enc)->GetDurationSecs(), 0);
}

TEST(FormatChannelModeTest, Names) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {1, "mono"}, {2, "stereo"}, {6, "6ch"}, {0, "0ch"}, {3, "3ch"},
  };
  for (const auto& [n, want] : cases) EXPECT_EQ(FormatChannelMode(n), want) << n;
}

// Used from a static initialiser of this file, before main: the sentinel is
// already there, and it is the one object every later call gives.
const errors::Error* const cancelledAtStart = &ErrCancelled();

TEST(ErrCancelledTest, IsOneSentinel) {
  EXPECT_EQ(cancelledAtStart, &ErrCancelled());
  EXPECT_EQ(ErrCancelled().Message(), "encoding cancelled");
  EXPECT_TRUE(errors::Is(errors::Wrap("encoding failed", ErrCancelled()), ErrCancelled()));
  // Equal text is not enough: a match needs the sentinel itself, bare or wrapped.
  EXPECT_FALSE(errors::Is(errors::New("encoding cancelled"), ErrCancelled()));
}

// Encode without a pipeline fails and leaves a file at the output path alone:
// the file is not this run's to delete.
TEST(EncodeTest, WithoutInitializeKeepsExistingFile) {
  TempDir dir("encoder-test");
  std::string out = dir.File("episode.mp3");
  // The unnamed stream closes at the end of this statement, so the content is on disk before
  // Encode runs.
  std::ofstream(out) << "someone else's file";
  auto enc = Encoder::New(config(dir.File("in.wav"), out, "mp3"));
  ASSERT_TRUE(enc);
  // An Error tests true when it holds a failure, so this expects Encode to refuse.
  EXPECT_TRUE((*enc)->Encode(nullptr));
  (*enc)->Close();
  EXPECT_TRUE((*enc)->Encode(nullptr));
  EXPECT_TRUE(FileExists(out));
}

// The input is missing too, so the exact message shows that the closed check comes before any
// attempt to open it.
TEST(InitializeTest, NotAfterClose) {
  TempDir dir("encoder-test");
  auto enc = Encoder::New(config(dir.File("in.wav"), dir.File("episode.mp3"), "mp3"));
  ASSERT_TRUE(enc);
  (*enc)->Close();
  errors::Error err = (*enc)->Initialize();
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "encoder is closed");
  EXPECT_FALSE(FileExists(dir.File("episode.mp3")));
}

}  // namespace
}  // namespace encoder
