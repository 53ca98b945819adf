// Test access to an Encoder's internals: the filter sink, the counters and the
// two halves of the encode loop.
#pragma once

#include "internal/encoder/encoder.h"

namespace encoder {

class EncoderTestPeer {
 public:
  explicit EncoderTestPeer(Encoder& enc) : enc_(enc) {}

  ::AVFilterContext* Sink() const { return static_cast<::AVFilterContext*>(enc_.filter.sink.RawPtr()); }
  std::int64_t TotalSamples() const { return enc_.input.totalSamples; }
  std::int64_t SamplesRead() const { return enc_.pipeline.samplesRead; }
  std::int64_t NextPts() const { return enc_.pipeline.nextPts; }
  std::int64_t CoverStreamIndex() const { return enc_.output.coverStreamIndex; }
  bool HasInputContext() const { return static_cast<bool>(enc_.input.format); }
  bool HasOutputContext() const { return static_cast<bool>(enc_.output.format); }

  // Gives the Encoder a bare encoder context at the given rate and a sample
  // count, for the duration arithmetic alone.
  void SetOutputRateAndSamples(std::int64_t rate, std::int64_t samples) {
    if (!enc_.output.codec) enc_.output.codec = morvik::AVCodecAllocContext3(morvik::AVCodec());
    enc_.output.codec.SetSampleRate(rate);
    enc_.pipeline.nextPts = samples;
  }

  // Runs the encode the way Encode does, with a cancellation requested once the
  // input has been read to its end, before the flush starts.
  errors::Error EncodeCancellingBeforeFlush() {
    morvik::AVPacket readPacket = morvik::AVPacketAlloc();
    morvik::AVStream stream =
        enc_.output.format.Streams().Get(static_cast<std::uint64_t>(enc_.output.audioStreamIndex));
    errors::Error err = enc_.encodeLoop(nullptr, readPacket, stream);
    if (!err) {
      enc_.Cancel();
      err = enc_.flushPipeline(stream);
    }
    enc_.closeOutputIO();
    morvik::AVPacketFree(&readPacket);
    return err;
  }

 private:
  Encoder& enc_;
};

}  // namespace encoder
