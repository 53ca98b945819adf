// The encode loop: read, decode, filter, encode and mux to the end of the input,
// then flush every stage and write the trailer. Reuses one read packet, one
// encoder-output packet and two frames for the whole run.
#include <fmt/format.h>

#include "internal/encoder/encoder_internal.h"
#include "platform/scope/scope_exit.h"

namespace encoder {

namespace {

// "Try again" and end of file end a receive loop without error.
bool endsReceive(const morvik::Status& st) {
  return st.code == morvik::AVErrorEAgain || st.code == morvik::AVErrorEOF;
}

// A finished run must have put audio into the episode: a master that decodes
// to no samples (an empty data chunk), or whose samples give no audio packet
// (a single sample, a rate of 1 Hz), would otherwise leave a file that players
// cannot open, reported as a success. Checked once the trailer has counted
// every packet.
errors::Error checkAudioWritten(std::int64_t samplesDecoded, std::int64_t samplesEncoded,
                                std::int64_t audioPackets, const std::string& inputPath) {
  if (audioPackets > 0) return {};
  if (samplesDecoded == 0 && samplesEncoded == 0) {
    return errors::New(fmt::format("no audio decoded from {}", errors::Quote(inputPath)));
  }
  return errors::New(fmt::format("no audio encoded from {}", errors::Quote(inputPath)));
}

}  // namespace

errors::Error Encoder::State::encode(const ProgressCallback& progress) {
  // Without a pipeline there is nothing to run.
  if (closed || !initialized) return errors::New("encoder is not initialized");
  // A second run would fail on the flushed decoder.
  if (encodeStarted) return errors::New("encode has already run");
  encodeStarted = true;

  morvik::AVPacket readPacket = morvik::AVPacketAlloc();
  // Cleared only on success. (A flag rather than the returned error itself: the
  // return statement may move the error out before the clean-up runs.)
  bool failed = true;
  scope::ScopeExit cleanup([&] {
    if (failed) {
      // The run failed: its close result changes nothing, the temporary file
      // goes, and the output path keeps what it held before.
      static_cast<void>(closeOutputIO());
      output.pending.reset();
    }
    if (readPacket) morvik::AVPacketFree(&readPacket);
  });

  if (!readPacket) return errors::New("failed to allocate read packet");
  morvik::AVStream stream = output.format.Streams().Get(static_cast<std::uint64_t>(output.audioStreamIndex));
  if (auto err = encodeLoop(progress, readPacket, stream)) return err;
  if (hooks.beforeFlush) hooks.beforeFlush();
  if (auto err = flushPipeline(stream)) return err;
  if (auto err = checkAudioWritten(pipeline.samplesRead, pipeline.nextPts, stream.NbFrames(), inputPath)) {
    return err;
  }
  if (auto err = finishOutput()) return err;
  failed = false;
  return {};
}

// The trailer is written: the file is complete once its I/O closes without
// error (the last buffered bytes are written then). It stays in its temporary
// file until commit puts it in place.
errors::Error Encoder::State::finishOutput() {
  if (auto err = closeOutputIO()) return errors::Wrap("failed to close output", err);
  encodeSucceeded = true;
  return {};
}

// Syncs the finished episode and renames it onto the output path.
errors::Error Encoder::State::commit() {
  if (closed) return errors::New("encoder is closed");
  if (!encodeSucceeded) return errors::New("encode has not completed");
  if (!output.pending) return errors::New("episode is already in place");
  errors::Error err = output.pending->Commit();
  output.pending.reset();
  if (err) return errors::Wrap("failed to save output", err);
  return {};
}

errors::Error Encoder::State::encodeLoop(const ProgressCallback& progress, morvik::AVPacket readPacket,
                                         morvik::AVStream stream) {
  for (;;) {
    if (cancelled.load()) return ErrCancelled();

    if (auto st = morvik::AVReadFrame(input.format, readPacket); st.err) {
      if (st.code == morvik::AVErrorEOF) return {};
      return errors::Wrap("read frame failed", st.err);
    }
    if (readPacket.StreamIndex() != input.streamIndex) {
      morvik::AVPacketUnref(readPacket);
      continue;
    }
    auto sent = morvik::AVCodecSendPacket(input.codec, readPacket);
    morvik::AVPacketUnref(readPacket);
    if (sent.err) return errors::Wrap("send packet to decoder failed", sent.err);

    for (;;) {
      if (cancelled.load()) return ErrCancelled();

      auto received = morvik::AVCodecReceiveFrame(input.codec, pipeline.decoded);
      if (received.err) {
        if (endsReceive(received)) break;
        return errors::Wrap("receive frame from decoder failed", received.err);
      }
      pipeline.samplesRead += pipeline.decoded.NbSamples();
      if (progress && input.totalSamples > 0) progress(pipeline.samplesRead, input.totalSamples);

      if (auto err = filterDecodedFrame(stream)) return err;
    }
  }
}

// End of input: no checkpoints and no progress from here on.
errors::Error Encoder::State::flushPipeline(morvik::AVStream stream) {
  if (auto st = morvik::AVCodecSendPacket(input.codec, morvik::AVPacket()); st.err) {
    return errors::Wrap("flush decoder failed", st.err);
  }
  for (;;) {
    auto received = morvik::AVCodecReceiveFrame(input.codec, pipeline.decoded);
    if (received.err) {
      if (endsReceive(received)) break;
      return errors::Wrap("flush decoder receive failed", received.err);
    }
    if (auto err = filterDecodedFrame(stream)) return err;
  }

  if (auto st = morvik::AVBuffersrcAddFrameFlags(filter.src, morvik::AVFrame(), 0); st.err) {
    return errors::Wrap("failed to flush filter graph", st.err);
  }
  if (auto err = drainFilterGraph(stream)) return err;
  if (auto err = flushEncoder(stream)) return err;
  if (auto st = morvik::AVWriteTrailer(output.format); st.err) {
    return errors::Wrap("write trailer failed", st.err);
  }
  return {};
}

// Hands the decoded frame to the filter graph (by reference, no copy) and
// encodes what comes out.
errors::Error Encoder::State::filterDecodedFrame(morvik::AVStream stream) {
  if (auto st = morvik::AVBuffersrcAddFrameFlags(filter.src, pipeline.decoded, AV_BUFFERSRC_FLAG_KEEP_REF);
      st.err) {
    return errors::Wrap("failed to feed filter graph", st.err);
  }
  if (auto err = drainFilterGraph(stream)) return err;
  morvik::AVFrameUnref(pipeline.decoded);
  return {};
}

errors::Error Encoder::State::drainFilterGraph(morvik::AVStream stream) {
  for (;;) {
    auto st = morvik::AVBuffersinkGetFrame(filter.sink, filter.frame);
    if (st.err) {
      if (endsReceive(st)) return {};
      return errors::Wrap("failed to get filtered frame", st.err);
    }
    if (auto err = encodeFrame(filter.frame, stream)) return err;
    morvik::AVFrameUnref(filter.frame);
  }
}

errors::Error Encoder::State::encodeFrame(morvik::AVFrame frame, morvik::AVStream stream) {
  // A gapless count of the samples handed to the encoder, in its 1/rate time base.
  frame.SetPts(pipeline.nextPts);
  pipeline.nextPts += frame.NbSamples();
  if (hooks.toEncoder) hooks.toEncoder(frame.NbSamples());
  if (auto st = morvik::AVCodecSendFrame(output.codec, frame); st.err) {
    return errors::Wrap("send frame to encoder failed", st.err);
  }
  return drainEncoder(stream, "receive packet from encoder failed");
}

errors::Error Encoder::State::flushEncoder(morvik::AVStream stream) {
  if (auto st = morvik::AVCodecSendFrame(output.codec, morvik::AVFrame()); st.err) {
    return errors::Wrap("flush encoder failed", st.err);
  }
  return drainEncoder(stream, "flush encoder receive failed");
}

errors::Error Encoder::State::drainEncoder(morvik::AVStream stream, const char* label) {
  for (;;) {
    morvik::AVPacketUnref(pipeline.packet);
    auto st = morvik::AVCodecReceivePacket(output.codec, pipeline.packet);
    if (st.err) {
      if (endsReceive(st)) return {};
      return errors::Wrap(label, st.err);
    }
    pipeline.packet.SetStreamIndex(output.audioStreamIndex);
    // The muxer may have changed the stream's time base when it wrote the header.
    morvik::AVPacketRescaleTs(pipeline.packet, output.codec.TimeBase(), stream.TimeBase());
    if (auto werr = morvik::AVInterleavedWriteFrame(output.format, pipeline.packet); werr.err) {
      return errors::Wrap("write frame failed", werr.err);
    }
  }
}

// Closes the muxer's own file I/O, when it has one open; a second call does
// nothing. The close flushes what is still buffered, so its error is the
// write's.
errors::Error Encoder::State::closeOutputIO() {
  if (!output.format) return {};
  morvik::AVOutputFormat oformat = output.format.Oformat();
  if (!oformat || (oformat.Flags() & AVFMT_NOFILE) != 0) return {};
  morvik::AVIOContext pb = output.format.Pb();
  if (!pb) return {};
  auto st = morvik::AVIOClose(pb);
  output.format.SetPb(morvik::AVIOContext());
  return st.err;
}

}  // namespace encoder
