/*
 * Holds the table of output formats and answers lookups by name. The table is built once, handed
 * out as a const reference and read by both public lookups. presetFor returns a copy of the row,
 * whose fields the output code then uses to pick the encoder, bit rate, sample format and options.
 */
#include "internal/encoder/preset_internal.h"

namespace encoder {
namespace {

using morvik::AVCodecID;
using morvik::AVSampleFormat;

// Each key is repeated in the row's name, because a copied row no longer carries its key and
// writeHeader compares that name with "mp3". The designated initializers must keep the field order
// of formatPreset, or the code does not compile.
std::unordered_map<std::string, formatPreset> buildPresets() {
  std::unordered_map<std::string, formatPreset> table;
  table.emplace("aac", formatPreset{
                           .name = "aac",
                           .codecID = AVCodecID::AV_CODEC_ID_AAC,
                           .encoderName = "",
                           .monoBitrate = 64000,
                           .stereoBitrate = 128000,
                           .vbr = false,
                           .sampleFmt = AVSampleFormat::AV_SAMPLE_FMT_FLTP,
                           .sampleRate = 44100,
                           .extension = ".m4a",
                           .lowpassHz = 0,
                           .coverCapable = true,
                           .encoderOpts = nullptr,
                       });
  // 20500 Hz lies below half the sample rate (44100 / 2 = 22050). encoderOptions turns it into
  // "cutoff" next to compression_level, so the encoder is opened with two options.
  table.emplace("mp3",
                formatPreset{
                    .name = "mp3",
                    .codecID = AVCodecID::AV_CODEC_ID_MP3,
                    .encoderName = "",
                    .monoBitrate = 112000,
                    .stereoBitrate = 192000,
                    .vbr = false,
                    .sampleFmt = AVSampleFormat::AV_SAMPLE_FMT_S16P,
                    .sampleRate = 44100,
                    .extension = ".mp3",
                    .lowpassHz = 20500,
                    .coverCapable = true,
                    .encoderOpts = std::make_shared<const OptionMap>(OptionMap{{"compression_level", "3"}}),
                });
  // The vbr field does not reach the encoder; the "vbr" entry in encoderOpts does, so the two have
  // to be changed together. With coverCapable false, checkCover and openOutput pass over a cover
  // even when one is given.
  table.emplace("opus", formatPreset{
                            .name = "opus",
                            .codecID = AVCodecID::AV_CODEC_ID_OPUS,
                            .encoderName = "libopus",
                            .monoBitrate = 32000,
                            .stereoBitrate = 48000,
                            .vbr = true,
                            .sampleFmt = AVSampleFormat::AV_SAMPLE_FMT_FLT,
                            .sampleRate = 48000,
                            .extension = ".opus",
                            .lowpassHz = 0,
                            .coverCapable = false,
                            .encoderOpts = std::make_shared<const OptionMap>(
                                OptionMap{{"vbr", "on"}, {"compression_level", "10"}}),
                        });
  return table;
}

// Built on first use (thread-safe) and read-only afterwards.
const std::unordered_map<std::string, formatPreset>& formatPresets() {
  static const auto table = buildPresets();
  return table;
}

}  // namespace

std::optional<formatPreset> presetFor(std::string_view name) {
  if (name.empty()) name = "mp3";
  const auto& table = formatPresets();
  // The map's default hash takes no string_view, so the name is copied into a std::string for the
  // lookup.
  auto it = table.find(std::string(name));
  if (it == table.end()) return std::nullopt;
  return it->second;
}

std::string ExtensionFor(std::string_view name) {
  const auto& table = formatPresets();
  auto it = table.find(std::string(name));
  // Every row has an extension, so an empty result can only mean an unknown name.
  return it == table.end() ? std::string() : it->second.extension;
}

}  // namespace encoder
