// The Encoder's private state: every FFmpeg object of one encode, the counters
// of the encode loop, the pending output file, and the steps that work on them.
// Internal to the engine (and its tests).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "internal/encoder/encoder.h"
#include "internal/encoder/preset_internal.h"
#include "platform/errors/error.h"
#include "platform/files/replace.h"
#include "third_party/ffmpeg-morvik/morvik.h"

namespace encoder {

// The name FFmpeg is given for a file path: its "file:" protocol before the path
// as given, so that no part of a name ("pipe:1", "ep:1.mp3", "file:x") selects
// another protocol or loses a prefix.
std::string ffmpegFileURL(const std::string& path);

struct Encoder::State {
  struct inputState {
    morvik::AVFormatContext format;
    morvik::AVCodecContext codec;
    std::int64_t streamIndex = -1;
    std::int64_t totalSamples = 0;
  };
  struct outputState {
    morvik::AVFormatContext format;
    morvik::AVCodecContext codec;
    std::int64_t audioStreamIndex = -1;
    std::int64_t coverStreamIndex = -1;
    std::uint32_t coverWidth = 0;  // from the cover's PNG header, read before any file is made
    std::uint32_t coverHeight = 0;
    // The temporary file the muxer writes, put onto outputPath by Commit once
    // the encode is complete; removed when dropped before that.
    std::optional<files::PendingFile> pending;
  };
  struct filterState {
    morvik::AVFilterGraph graph;
    morvik::AVFilterContext src;   // owned by the graph
    morvik::AVFilterContext sink;  // owned by the graph
    morvik::AVFrame frame;         // filtered audio
  };
  struct pipelineState {
    morvik::AVFrame decoded;
    morvik::AVPacket packet;  // encoder output
    std::int64_t samplesRead = 0;
    std::int64_t nextPts = 0;
  };
  // Points inside Encode that tests observe or act at; empty in the program.
  struct testHooks {
    std::function<void()> beforeFlush;                      // the input read to its end
    std::function<void(std::int64_t nbSamples)> toEncoder;  // each frame sent to the encoder
  };

  // Input side.
  errors::Error openInput();

  // Output side.
  errors::Error checkCover();
  errors::Error openOutput();
  errors::Result<morvik::AVCodec> findOutputEncoder() const;
  errors::Error configureOutputCodec(morvik::AVCodec codec, morvik::AVStream stream);
  errors::Error openOutputFile();
  errors::Error setMuxerMetadata();
  errors::Error addCoverStream();
  errors::Error writeHeader();
  errors::Error writeCoverPacket();

  // Filter graph.
  errors::Error initFilter();
  errors::Error parseFilterGraph(morvik::AVFilterInOut* inputs, morvik::AVFilterInOut* outputs);
  void setFilterFrameSize();

  // Encode loop.
  errors::Error encode(const ProgressCallback& progress);
  errors::Error encodeLoop(const ProgressCallback& progress, morvik::AVPacket readPacket,
                           morvik::AVStream stream);
  errors::Error flushPipeline(morvik::AVStream stream);
  errors::Error filterDecodedFrame(morvik::AVStream stream);
  errors::Error drainFilterGraph(morvik::AVStream stream);
  errors::Error encodeFrame(morvik::AVFrame frame, morvik::AVStream stream);
  errors::Error drainEncoder(morvik::AVStream stream, const char* label);
  errors::Error flushEncoder(morvik::AVStream stream);
  errors::Error finishOutput();
  errors::Error commit();
  errors::Error closeOutputIO();

  void close();

  std::string inputPath;
  std::string outputPath;
  bool stereo = false;
  inputState input;
  outputState output;
  filterState filter;
  pipelineState pipeline;
  formatPreset preset;
  ::encoder::Metadata metadata;
  std::vector<std::uint8_t> coverArt;
  bool initialized = false;
  bool encodeStarted = false;
  bool encodeSucceeded = false;  // the finished episode waits in its temporary file
  bool closed = false;
  std::atomic<bool> cancelled{false};
  testHooks hooks;
};

}  // namespace encoder
