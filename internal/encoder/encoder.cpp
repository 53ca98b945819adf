#include "internal/encoder/encoder.h"

#include <fmt/format.h>
#include <cctype>

#include <utility>

namespace encoder {

const errors::Error ErrCancelled = errors::New("encoding cancelled");

std::string FormatChannelMode(std::int64_t channels) {
  if (channels == 1) return "mono";
  if (channels == 2) return "stereo";
  return fmt::format("{}ch", channels);
}

namespace {

// The path's extension: from the last "." after the last "/" to the end, dot
// included; empty when there is none.
std::string pathExtension(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (c == '/') return "";
    if (c == '.') return path.substr(i - 1);
  }
  return "";
}

// Compares a text with an ASCII text under Unicode simple case folding. Only two
// non-ASCII characters fold onto ASCII letters: U+017F (long s) onto "s" and
// U+212A (Kelvin sign) onto "k"; any other non-ASCII character differs.
bool equalFoldASCII(std::string_view text, std::string_view ascii) {
  std::size_t i = 0;
  for (char want : ascii) {
    if (i >= text.size()) return false;
    char folded;
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      folded = static_cast<char>(std::tolower(b));
      i += 1;
    } else if (text.substr(i, 2) == "\xC5\xBF") {
      folded = 's';
      i += 2;
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
      folded = 'k';
      i += 3;
    } else {
      return false;
    }
    if (folded != static_cast<char>(std::tolower(static_cast<unsigned char>(want)))) return false;
  }
  return i == text.size();
}

}  // namespace

errors::Result<std::unique_ptr<Encoder>> Encoder::New(EncoderConfig config) {
  if (config.InputPath.empty()) return errors::New("input path is required");
  if (config.OutputPath.empty()) return errors::New("output path is required");

  std::string format = config.Format.empty() ? std::string("mp3") : config.Format;
  auto preset = presetFor(format);
  if (!preset) return errors::New(fmt::format("unknown output format: {}", errors::Quote(format)));

  std::string ext = pathExtension(config.OutputPath);
  if (!equalFoldASCII(ext, preset->extension)) {
    return errors::New(fmt::format("output path extension {} does not match {} format extension {}",
                                   errors::Quote(ext), preset->name, errors::Quote(preset->extension)));
  }

  std::unique_ptr<Encoder> enc(new Encoder());
  enc->inputPath = std::move(config.InputPath);
  enc->outputPath = std::move(config.OutputPath);
  enc->stereo = config.Stereo;
  enc->preset = std::move(*preset);
  enc->metadata = std::move(config.Metadata);
  enc->coverArt = std::move(config.CoverArt);
  return enc;
}

Encoder::~Encoder() { Close(); }

errors::Error Encoder::Initialize() {
  // Opening again would overwrite (and leak) the open contexts; after Close,
  // nothing would free them.
  if (closed) return errors::New("encoder is closed");
  if (initialized) return errors::New("encoder is already initialized");
  morvik::AVLogSetLevel(AV_LOG_ERROR);

  if (auto err = openInput()) {
    Close();
    return errors::Wrap("failed to open input", err);
  }
  if (auto err = openOutput()) {
    Close();
    return errors::Wrap("failed to open output", err);
  }

  pipeline.decoded = morvik::AVFrameAlloc();
  filter.frame = morvik::AVFrameAlloc();
  pipeline.packet = morvik::AVPacketAlloc();
  if (!pipeline.decoded || !filter.frame || !pipeline.packet) {
    Close();
    return errors::New("failed to allocate frames and packet");
  }

  if (auto err = initFilter()) {
    Close();
    return errors::Wrap("failed to initialize filter", err);
  }
  initialized = true;
  return {};
}

void Encoder::Cancel() { cancelled.exchange(true); }

void Encoder::Close() {
  if (closed) return;
  closed = true;

  if (filter.frame) morvik::AVFrameFree(&filter.frame);
  if (pipeline.packet) morvik::AVPacketFree(&pipeline.packet);
  if (pipeline.decoded) morvik::AVFrameFree(&pipeline.decoded);
  if (filter.graph) morvik::AVFilterGraphFree(&filter.graph);
  filter.src = {};
  filter.sink = {};
  if (output.codec) morvik::AVCodecFreeContext(&output.codec);
  if (input.codec) morvik::AVCodecFreeContext(&input.codec);
  if (output.format) {
    closeOutputIO();
    morvik::AVFormatFreeContext(output.format);
    output.format = {};
  }
  if (input.format) morvik::AVFormatCloseInput(&input.format);
}

InputInfo Encoder::GetInputInfo() const {
  if (!input.codec) return {0, 0, "unknown"};
  auto codec = input.codec.Codec();
  return {input.codec.SampleRate(), input.codec.ChLayout().NbChannels(),
          codec ? codec.Name().String() : std::string("unknown")};
}

std::int64_t Encoder::GetDurationSecs() const {
  if (!output.codec) return 0;
  std::int64_t rate = output.codec.SampleRate();
  if (rate <= 0) return 0;
  return (pipeline.nextPts + rate / 2) / rate;
}

std::int64_t Encoder::Bitrate() const { return (stereo ? preset.stereoBitrate : preset.monoBitrate) / 1000; }

std::string Encoder::FormatLabel() const {
  std::string label = preset.name;
  for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return label;
}

std::int64_t Encoder::OutputSampleRate() const { return preset.sampleRate; }

bool Encoder::VBR() const { return preset.vbr; }

std::string Encoder::ChannelMode() const { return stereo ? "stereo" : "mono"; }

}  // namespace encoder
