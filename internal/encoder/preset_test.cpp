/*
 * Pins each format's row and the name rules of the two lookups. The expected values are written
 * out again here, not read from the table, so a deliberate change to a row has to be made in both
 * places.
 */
#include "internal/encoder/preset_internal.h"

#include <gtest/gtest.h>

#include <map>

namespace encoder {
namespace {

using morvik::AVCodecID;
using morvik::AVSampleFormat;

TEST(PresetTest, TableRows) {
  // Filled by position: mono and stereo have the same type, so swapping them would still compile.
  struct Row {
    std::string name;
    AVCodecID codecID;
    std::string encoderName;
    std::int64_t mono, stereo;
    bool vbr;
    AVSampleFormat fmt;
    std::int64_t rate;
    std::string ext;
    std::int64_t lowpass;
    bool cover;
    // Empty stands for a null encoderOpts, not for an empty map.
    std::map<std::string, std::string> opts;
  };
  const Row rows[] = {
      {"aac",
       AVCodecID::AV_CODEC_ID_AAC,
       "",
       64000,
       128000,
       false,
       AVSampleFormat::AV_SAMPLE_FMT_FLTP,
       44100,
       ".m4a",
       0,
       true,
       {}},
      {"mp3",
       AVCodecID::AV_CODEC_ID_MP3,
       "",
       112000,
       192000,
       false,
       AVSampleFormat::AV_SAMPLE_FMT_S16P,
       44100,
       ".mp3",
       20500,
       true,
       {{"compression_level", "3"}}},
      {"opus",
       AVCodecID::AV_CODEC_ID_OPUS,
       "libopus",
       32000,
       48000,
       true,
       AVSampleFormat::AV_SAMPLE_FMT_FLT,
       48000,
       ".opus",
       0,
       false,
       {{"vbr", "on"}, {"compression_level", "10"}}},
  };
  for (const auto& want : rows) {
    SCOPED_TRACE(want.name);
    auto got = presetFor(want.name);
    // Stops the test before got is dereferenced, which is undefined for an empty optional.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->name, want.name);
    EXPECT_EQ(got->codecID, want.codecID);
    EXPECT_EQ(got->encoderName, want.encoderName);
    EXPECT_EQ(got->monoBitrate, want.mono);
    EXPECT_EQ(got->stereoBitrate, want.stereo);
    EXPECT_EQ(got->vbr, want.vbr);
    EXPECT_EQ(got->sampleFmt, want.fmt);
    EXPECT_EQ(got->sampleRate, want.rate);
    EXPECT_EQ(got->extension, want.ext);
    EXPECT_EQ(got->lowpassHz, want.lowpass);
    EXPECT_EQ(got->coverCapable, want.cover);
    // Copied into a std::map so that it has the same type as the expected options; a null pointer
    // leaves it empty.
    std::map<std::string, std::string> opts;
    if (got->encoderOpts) opts.insert(got->encoderOpts->begin(), got->encoderOpts->end());
    EXPECT_EQ(opts, want.opts);
    // The comparison above cannot tell a null pointer from an empty map, so null is checked on its
    // own.
    if (want.opts.empty()) {
      EXPECT_EQ(got->encoderOpts, nullptr);
    }
  }
}

TEST(PresetTest, LookupIsExactAndEmptyMeansMP3) {
  auto empty = presetFor("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->name, "mp3");
  // "m4a" is an extension without its dot, not a key, and " mp3" shows that names are not trimmed.
  for (const char* name : {"MP3", "Opus", "m4a", "wav", " mp3"}) {
    EXPECT_FALSE(presetFor(name).has_value()) << name;
  }
}

TEST(PresetTest, ExtensionFor) {
  // The empty name is where the lookups part: presetFor turns it into "mp3", while here it finds
  // no row.
  const std::pair<const char*, const char*> cases[] = {
      {"mp3", ".mp3"}, {"aac", ".m4a"}, {"opus", ".opus"}, {"", ""}, {"MP3", ""}, {"wav", ""},
  };
  for (const auto& [name, ext] : cases) EXPECT_EQ(ExtensionFor(name), ext) << name;
}

}  // namespace
}  // namespace encoder
