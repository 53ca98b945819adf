#include "internal/encoder/encoder.h"

#include <fmt/format.h>

#include <cctype>
#include <utility>

#include "internal/encoder/encoder_internal.h"
#include "platform/text/ascii.h"

namespace encoder {

const errors::Error& ErrCancelled() {
  // Made on first use, so that a static initialiser elsewhere may use it too.
  static const errors::Error err = errors::New("encoding cancelled");
  return err;
}

std::string ffmpegFileURL(const std::string& path) { return "file:" + path; }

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
  State& st = *enc->state_;
  st.inputPath = std::move(config.InputPath);
  st.outputPath = std::move(config.OutputPath);
  st.stereo = config.Stereo;
  st.preset = std::move(*preset);
  st.metadata = std::move(config.Metadata);
  st.coverArt = std::move(config.CoverArt);
  return enc;
}

Encoder::Encoder() : state_(std::make_unique<State>()) {}

Encoder::~Encoder() { Close(); }

errors::Error Encoder::Initialize() {
  State& st = *state_;
  // Opening again would overwrite (and leak) the open contexts; after Close,
  // nothing would free them.
  if (st.closed) return errors::New("encoder is closed");
  if (st.initialized) return errors::New("encoder is already initialized");
  morvik::AVLogSetLevel(AV_LOG_ERROR);

  if (auto err = st.openInput()) {
    Close();
    return errors::Wrap("failed to open input", err);
  }
  if (auto err = st.openOutput()) {
    Close();
    return errors::Wrap("failed to open output", err);
  }

  st.pipeline.decoded = morvik::AVFrameAlloc();
  st.filter.frame = morvik::AVFrameAlloc();
  st.pipeline.packet = morvik::AVPacketAlloc();
  if (!st.pipeline.decoded || !st.filter.frame || !st.pipeline.packet) {
    Close();
    return errors::New("failed to allocate frames and packet");
  }

  if (auto err = st.initFilter()) {
    Close();
    return errors::Wrap("failed to initialize filter", err);
  }
  st.initialized = true;
  return {};
}

errors::Error Encoder::Encode(const ProgressCallback& progress) { return state_->encode(progress); }

errors::Error Encoder::Commit() { return state_->commit(); }

void Encoder::Cancel() { state_->cancelled.exchange(true); }

void Encoder::Close() { state_->close(); }

void Encoder::State::close() {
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
    // Closing on the way out of a failure: the file is dropped below, so a
    // failed close changes nothing.
    static_cast<void>(closeOutputIO());
    morvik::AVFormatFreeContext(output.format);
    output.format = {};
  }
  // A temporary file still here was never put in place: remove it.
  output.pending.reset();
  if (input.format) morvik::AVFormatCloseInput(&input.format);
}

InputInfo Encoder::GetInputInfo() const {
  const auto& input = state_->input;
  if (!input.codec) return {0, 0, "unknown"};
  auto codec = input.codec.Codec();
  return {input.codec.SampleRate(), input.codec.ChLayout().NbChannels(),
          codec ? codec.Name().String() : std::string("unknown")};
}

std::int64_t Encoder::GetDurationSecs() const {
  const auto& codec = state_->output.codec;
  if (!codec) return 0;
  std::int64_t rate = codec.SampleRate();
  if (rate <= 0) return 0;
  return (state_->pipeline.nextPts + rate / 2) / rate;
}

std::int64_t Encoder::Bitrate() const {
  const auto& preset = state_->preset;
  return (state_->stereo ? preset.stereoBitrate : preset.monoBitrate) / 1000;
}

std::string Encoder::FormatLabel() const { return text::ToUpperASCII(state_->preset.name); }

std::int64_t Encoder::OutputSampleRate() const { return state_->preset.sampleRate; }

bool Encoder::VBR() const { return state_->preset.vbr; }

std::string Encoder::ChannelMode() const { return state_->stereo ? "stereo" : "mono"; }

}  // namespace encoder
