// Encoder: one encode of one master recording into one episode file, from New to
// Close. It owns every FFmpeg object of that encode and reaches FFmpeg only
// through the morvik binding.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/encoder/preset.h"
#include "platform/errors/error.h"
#include "third_party/ffmpeg-morvik/morvik.h"

namespace encoder {

// The episode's tag values; each may be empty.
struct Metadata {
  std::string EpisodeNumber;
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Date;
  std::string Comment;
};

// What New takes.
struct EncoderConfig {
  std::string InputPath;
  std::string OutputPath;  // created or overwritten
  bool Stereo = false;
  std::string Format;  // "mp3", "aac" or "opus"; empty means "mp3"
  ::encoder::Metadata Metadata;
  std::vector<std::uint8_t> CoverArt;  // a complete PNG file, or empty for none
};

// Called after each decoded frame with the input samples decoded so far and the
// total expected, both at the input's rate; only when the total is known.
using ProgressCallback = std::function<void(std::int64_t samplesProcessed, std::int64_t totalSamples)>;

// Returned, unwrapped, by Encode when it stops on a cancellation.
extern const errors::Error ErrCancelled;

// "mono" for 1, "stereo" for 2, else the count followed by "ch".
std::string FormatChannelMode(std::int64_t channels);

struct InputInfo {
  std::int64_t SampleRate = 0;
  std::int64_t Channels = 0;
  std::string DecoderName;
};

class Encoder {
 public:
  // Checks the configuration; touches no file and calls no FFmpeg function.
  static errors::Result<std::unique_ptr<Encoder>> New(EncoderConfig config);

  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  ~Encoder();

  // Opens input, decoder, output (file created, header, tags and cover written)
  // and the filter graph. On failure the Encoder is closed; an output file that
  // was already created stays.
  errors::Error Initialize();

  // Runs the whole recording through the pipeline and writes the trailer. On any
  // error, ErrCancelled included, the output file is deleted. Runs once.
  errors::Error Encode(const ProgressCallback& progress);

  // Requests a stop at the next checkpoint of Encode; safe from any thread.
  void Cancel();

  // Frees every FFmpeg object; may be called any number of times. Must not run
  // while Encode runs.
  void Close();

  InputInfo GetInputInfo() const;
  std::int64_t GetDurationSecs() const;
  std::int64_t Bitrate() const;  // kbit/s
  std::string FormatLabel() const;
  std::int64_t OutputSampleRate() const;
  bool VBR() const;
  std::string ChannelMode() const;

 private:
  friend class EncoderTestPeer;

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

  Encoder() = default;

  // Input side.
  errors::Error openInput();

  // Output side.
  errors::Error openOutput();
  errors::Result<morvik::AVCodec> findOutputEncoder() const;
  errors::Error configureOutputCodec(morvik::AVCodec codec, morvik::AVStream stream);
  errors::Error setMuxerMetadata();
  errors::Error addCoverStream();
  errors::Error writeHeader();
  errors::Error writeCoverPacket();

  // Filter graph.
  errors::Error initFilter();
  errors::Error parseFilterGraph(morvik::AVFilterInOut* inputs, morvik::AVFilterInOut* outputs);
  void setFilterFrameSize();

  // Encode loop.
  errors::Error encodeLoop(const ProgressCallback& progress, morvik::AVPacket readPacket,
                           morvik::AVStream stream);
  errors::Error flushPipeline(morvik::AVStream stream);
  errors::Error filterDecodedFrame(morvik::AVStream stream);
  errors::Error drainFilterGraph(morvik::AVStream stream);
  errors::Error encodeFrame(morvik::AVFrame frame, morvik::AVStream stream);
  errors::Error drainEncoder(morvik::AVStream stream, const char* label);
  errors::Error flushEncoder(morvik::AVStream stream);
  void closeOutputIO();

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
  bool closed = false;
  std::atomic<bool> cancelled{false};
};

}  // namespace encoder
