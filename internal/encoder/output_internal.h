// Steps of the output side that need no Encoder: container tags and FFmpeg
// option dictionaries. Internal to the engine.
#pragma once

#include <string>
#include <vector>

#include "internal/encoder/preset_internal.h"
#include "platform/errors/error.h"
#include "third_party/ffmpeg-morvik/morvik.h"

namespace encoder {

// One container tag under FFmpeg's generic metadata key.
struct muxerTag {
  std::string Key;
  std::string Value;
};

// The container tags, in order title, artist, album, date, comment, track; each
// only when its value is not empty. The title is "number: title".
std::vector<muxerTag> buildMuxerTags(const std::string& number, const std::string& title,
                                     const std::string& artist, const std::string& album,
                                     const std::string& date, const std::string& comment);

// Adds every entry of opts (may be null) to *dict. On failure the whole
// dictionary is freed and cleared.
errors::Error setDictOptions(morvik::AVDictionary* dict, const OptionMap* opts);

// The encoder's options: the preset's own, plus "cutoff" when the preset has a
// low-pass frequency. Absent when there are none. The preset is not changed.
errors::Result<morvik::AVDictionary> encoderOptions(const formatPreset& preset);

}  // namespace encoder
