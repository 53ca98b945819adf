// The input side: demuxer, audio stream, decoder and the expected length.
#include <fmt/format.h>

#include "internal/encoder/encoder_internal.h"
#include "platform/scope/scope_exit.h"

namespace encoder {

namespace {

// The decoder's frame threads (see openInput).
constexpr int kDecoderThreads = 4;

}  // namespace

errors::Error Encoder::State::openInput() {
  // Through the file protocol: the path is a file name, whatever it looks like.
  morvik::CStr path = morvik::ToCStr(ffmpegFileURL(inputPath));
  scope::ScopeExit freePath([&] { path.Free(); });

  if (auto st = morvik::AVFormatOpenInput(&input.format, path, {}, nullptr); st.err) {
    return errors::Wrap("cannot open input file", st.err);
  }
  if (auto st = morvik::AVFormatFindStreamInfo(input.format, nullptr); st.err) {
    return errors::Wrap("cannot find stream information", st.err);
  }
  auto best =
      morvik::AVFindBestStream(input.format, morvik::AVMediaType::AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (best.err) return errors::Wrap("cannot find audio stream", best.err);
  input.streamIndex = best.code;

  morvik::AVStream stream = input.format.Streams().Get(static_cast<std::uint64_t>(best.code));
  morvik::AVCodecParameters par = stream.Codecpar();

  morvik::AVCodec decoder = morvik::AVCodecFindDecoder(par.CodecId());
  if (!decoder) {
    return errors::New(
        fmt::format("decoder not found for codec {}", static_cast<std::uint32_t>(par.CodecId())));
  }
  input.codec = morvik::AVCodecAllocContext3(decoder);
  if (!input.codec) return errors::New("failed to allocate decoder context");
  if (auto st = morvik::AVCodecParametersToContext(input.codec, par); st.err) {
    return errors::Wrap("failed to copy codec parameters", st.err);
  }
  // The decoded frames carry the packets' time stamps, in the stream's time
  // base; the filter graph's source reads that base from here. Left unset, the
  // source assumes 1/sample rate, and a stream in any other base (Matroska's
  // 1/1000, MP3's 1/14112000) looks to the resampler like overlapping audio,
  // which it drops: most of the recording would be lost.
  input.codec.SetPktTimebase(stream.TimeBase());
  // FLAC decodes in frame threads beside the single-threaded encoder. A few
  // keep the encoder fed as well as one a core does (FFmpeg's own choice, up
  // to 16 here), without the memory each thread's stack and buffers take.
  input.codec.SetThreadCount(kDecoderThreads);
  if (auto st = morvik::AVCodecOpen2(input.codec, decoder, nullptr); st.err) {
    return errors::Wrap("failed to open decoder", st.err);
  }

  // Expected length in samples at the decoder's rate; an unknown duration
  // (AV_NOPTS_VALUE is negative) leaves it at 0 and no progress is reported.
  std::int64_t duration = stream.Duration();
  if (duration > 0) {
    morvik::AVRational tb = stream.TimeBase();
    double samples = static_cast<double>(duration) * static_cast<double>(tb.Num()) /
                     static_cast<double>(tb.Den()) * static_cast<double>(input.codec.SampleRate());
    input.totalSamples = static_cast<std::int64_t>(samples);
  }
  return {};
}

}  // namespace encoder
