// The audio filter graph: abuffer -> aresample -> aformat -> abuffersink, turning
// whatever the decoder gives into exactly what the encoder takes.
#include <fmt/format.h>

#include "internal/encoder/encoder_internal.h"
#include "platform/scope/scope_exit.h"

namespace encoder {

namespace {

// Serves as both the allocation size and the limit given to the describe call, so the two stay
// equal.
constexpr std::uint64_t kLayoutTextSize = 64;

// Fills one endpoint of the chain: a named open pad of a filter.
errors::Error fillEndpoint(morvik::AVFilterInOut endpoint, std::string_view name,
                           morvik::AVFilterContext filterCtx) {
  // The endpoint's name is released by FFmpeg's own allocator, so it has to be a heap copy and not
  // the literal.
  morvik::CStr copy = morvik::AVStrdup(morvik::GlobalCStr(name));
  if (!copy) {
    return errors::New(fmt::format("failed to allocate filter endpoint name {}", errors::Quote(name)));
  }
  endpoint.SetName(copy);  // the list owns it from here and frees it with itself
  endpoint.SetFilterCtx(filterCtx);
  endpoint.SetPadIdx(0);
  endpoint.SetNext(morvik::AVFilterInOut());
  return {};
}

}  // namespace

// Needs the decoder and the output codec already open, since it reads the format of one and the
// frame size of the other. An early return leaves the graph in place; Initialize then calls Close,
// which frees it together with the source and sink.
errors::Error Encoder::State::initFilter() {
  filter.graph = morvik::AVFilterGraphAlloc();
  if (!filter.graph) return errors::New("failed to allocate filter graph");

  morvik::AVFilter abuffer = morvik::AVFilterGetByName(morvik::GlobalCStr("abuffer"));
  morvik::AVFilter abuffersink = morvik::AVFilterGetByName(morvik::GlobalCStr("abuffersink"));
  if (!abuffer || !abuffersink) return errors::New("abuffer or abuffersink filter not found");

  morvik::CStr layout = morvik::AllocCStr(kLayoutTextSize);
  scope::ScopeExit freeLayout([&] { layout.Free(); });
  if (auto st = morvik::AVChannelLayoutDescribe(input.codec.ChLayout(), layout, kLayoutTextSize); st.err) {
    return errors::Wrap("failed to describe channel layout", st.err);
  }

  // A decoder that has not settled on a sample format cannot be described to
  // the source.
  morvik::AVSampleFormat decodedFmt = input.codec.SampleFmt();
  morvik::CStr fmtName = morvik::AVGetSampleFmtName(decodedFmt);
  if (!fmtName) {
    return errors::New(
        fmt::format("decoder sample format {} has no name", static_cast<std::int32_t>(decodedFmt)));
  }

  // The source reads frame timestamps in this unit. A 44100 Hz stereo s16 input with a 1/44100
  // base gives "time_base=1/44100:sample_rate=44100:sample_fmt=s16:channel_layout=stereo".
  morvik::AVRational tb = input.codec.PktTimebase();
  std::string srcText =
      fmt::format("time_base={}/{}:sample_rate={}:sample_fmt={}:channel_layout={}", tb.Num(), tb.Den(),
                  input.codec.SampleRate(), fmtName.String(), layout.String());
  morvik::CStr srcArgs = morvik::ToCStr(srcText);
  scope::ScopeExit freeSrcArgs([&] { srcArgs.Free(); });

  if (auto st = morvik::AVFilterGraphCreateFilter(&filter.src, abuffer, morvik::GlobalCStr("in"), srcArgs,
                                                  nullptr, filter.graph);
      st.err) {
    return errors::Wrap("failed to create buffer source", st.err);
  }
  // The sink takes no arguments; aformat at the end of the chain fixes what reaches it.
  if (auto st = morvik::AVFilterGraphCreateFilter(&filter.sink, abuffersink, morvik::GlobalCStr("out"),
                                                  morvik::CStr(), nullptr, filter.graph);
      st.err) {
    return errors::Wrap("failed to create buffer sink", st.err);
  }

  // The names are from the view of the existing graph, not of the chain: the source's output feeds
  // the chain's first filter, and the chain's last filter feeds the sink's input. The chain text
  // carries no labels, so its ends go by the default names "in" and "out".
  morvik::AVFilterInOut outputs = morvik::AVFilterInoutAlloc();  // "in": the source's open output
  morvik::AVFilterInOut inputs = morvik::AVFilterInoutAlloc();   // "out": the sink's open input
  if (!outputs || !inputs) {
    morvik::AVFilterInoutFree(&outputs);
    morvik::AVFilterInoutFree(&inputs);
    return errors::New("failed to allocate filter endpoints");
  }
  // Captured by reference because the parser rewrites both pointers to whatever endpoints it left
  // unlinked; freeing the earlier values would be wrong.
  scope::ScopeExit freeEndpoints([&] {
    morvik::AVFilterInoutFree(&inputs);
    morvik::AVFilterInoutFree(&outputs);
  });

  if (auto err = fillEndpoint(outputs, "in", filter.src)) return err;
  if (auto err = fillEndpoint(inputs, "out", filter.sink)) return err;
  if (auto err = parseFilterGraph(&inputs, &outputs)) return err;

  // Checks the links and settles the formats between filters, so it must follow parsing and
  // precede the first frame.
  if (auto st = morvik::AVFilterGraphConfig(filter.graph, nullptr); st.err) {
    return errors::Wrap("failed to configure filter graph", st.err);
  }
  setFilterFrameSize();
  return {};
}

// async=1 fills gaps and trims overlaps in the timestamps instead of stretching the sound. aformat
// repeats the rate of aresample, so mp3 in mono asks for 44100 in both places and for the "mono"
// layout.
errors::Error Encoder::State::parseFilterGraph(morvik::AVFilterInOut* inputs,
                                               morvik::AVFilterInOut* outputs) {
  std::string chain = fmt::format(
      "aresample={}:async=1,aformat=sample_fmts={}:sample_rates={}:channel_layouts={}", preset.sampleRate,
      morvik::AVGetSampleFmtName(preset.sampleFmt).String(), preset.sampleRate, stereo ? "stereo" : "mono");
  morvik::CStr chainText = morvik::ToCStr(chain);
  scope::ScopeExit freeChain([&] { chainText.Free(); });

  if (auto st = morvik::AVFilterGraphParsePtr(filter.graph, chainText, inputs, outputs, nullptr); st.err) {
    return errors::Wrap("failed to parse filter graph", st.err);
  }
  return {};
}

// A codec with a fixed frame size rejects longer frames, so the sink has to regroup the samples. A
// size of 0 or the variable-size capability means that the codec takes frames as they come.
void Encoder::State::setFilterFrameSize() {
  std::int64_t frameSize = output.codec.FrameSize();
  if (frameSize <= 0) return;
  morvik::AVCodec codec = output.codec.Codec();
  if (codec && (codec.Capabilities() & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0) return;
  // With a size of 1152, two filtered frames of 1024 samples yield one frame of 1152 and leave 896
  // waiting in the sink.
  morvik::AVBuffersinkSetFrameSize(filter.sink, static_cast<std::uint32_t>(frameSize));
}

}  // namespace encoder
