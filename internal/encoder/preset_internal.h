// The table of output formats: everything that differs between MP3, AAC and Opus.
// Internal to the engine: the rows hold FFmpeg's codec and sample-format values.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/encoder/preset.h"
#include "third_party/ffmpeg-morvik/morvik.h"

namespace encoder {

using OptionMap = std::unordered_map<std::string, std::string>;

// One row of the table, copied by value; the options map is shared by the copies
// and never modified.
struct formatPreset {
  std::string name;  // the key; upper-cased it is the label shown to the user
  morvik::AVCodecID codecID = morvik::AVCodecID::AV_CODEC_ID_NONE;
  std::string encoderName;         // looked up first; empty: look up by codecID only
  std::int64_t monoBitrate = 0;    // bit/s
  std::int64_t stereoBitrate = 0;  // bit/s
  bool vbr = false;                // display only
  morvik::AVSampleFormat sampleFmt = morvik::AVSampleFormat::AV_SAMPLE_FMT_NONE;
  std::int64_t sampleRate = 0;  // Hz
  std::string extension;        // with its leading dot
  std::int64_t lowpassHz = 0;   // > 0: passed to the encoder as "cutoff"
  bool coverCapable = false;
  std::shared_ptr<const OptionMap> encoderOpts;  // may be null
};

// The row for a format name (exact, case-sensitive); the empty name means "mp3".
std::optional<formatPreset> presetFor(std::string_view name);

}  // namespace encoder
