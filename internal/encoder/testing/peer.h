// Test access to an Encoder's internals: the filter sink, the counters, and the
// hooks that Encode calls at fixed points.
#pragma once

#include <cstdint>
#include <functional>

#include "internal/encoder/encoder.h"
#include "internal/encoder/encoder_internal.h"

namespace encoder {

class EncoderTestPeer {
 public:
  explicit EncoderTestPeer(Encoder& enc) : st_(*enc.state_) {}

  ::AVFilterContext* Sink() const { return static_cast<::AVFilterContext*>(st_.filter.sink.RawPtr()); }
  std::int64_t TotalSamples() const { return st_.input.totalSamples; }
  std::int64_t SamplesRead() const { return st_.pipeline.samplesRead; }
  std::int64_t NextPts() const { return st_.pipeline.nextPts; }
  std::int64_t CoverStreamIndex() const { return st_.output.coverStreamIndex; }
  // The encoder's fixed frame size, 0 when it takes frames of any length.
  std::int64_t EncoderFrameSize() const { return st_.output.codec.FrameSize(); }
  bool HasInputContext() const { return static_cast<bool>(st_.input.format); }
  bool HasOutputContext() const { return static_cast<bool>(st_.output.format); }

  // Called once the input has been read to its end, before the flush starts.
  void BeforeFlush(std::function<void()> fn) { st_.hooks.beforeFlush = std::move(fn); }
  // Called with the sample count of each frame handed to the encoder.
  void OnFrameToEncoder(std::function<void(std::int64_t)> fn) { st_.hooks.toEncoder = std::move(fn); }

  // Gives the Encoder a bare encoder context at the given rate and a sample
  // count, for the duration arithmetic alone.
  void SetOutputRateAndSamples(std::int64_t rate, std::int64_t samples) {
    if (!st_.output.codec) st_.output.codec = morvik::AVCodecAllocContext3(morvik::AVCodec());
    st_.output.codec.SetSampleRate(rate);
    st_.pipeline.nextPts = samples;
  }

 private:
  Encoder::State& st_;
};

}  // namespace encoder
